/*
 * Checks the status line and its history. Texts posted from any thread are queued for the GUI
 * thread and reach the view only when UiThread::RunPending runs. CStatusHistory keeps recent
 * messages in one list of every kind and in lists per kind. RecordingView stands in for the window
 * and records each ShowStatus call, so the tests can inspect the text and both flags.
 */
#include "frame/StatusLine.h"

#include "common/StatusStrings.h"
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// One ShowStatus call as the view received it. The flags are kept so tests can tell the Ready
// text, which neither restarts the timer nor joins the history, from ordinary texts.
struct Shown {
    std::string text;
    int kind;
    bool restartTimer;
    bool addToHistory;
};

class RecordingView : public frame::IStatusView {
public:
    void ShowStatus(const std::string& text, int kind, bool restartTimer, bool addToHistory) override {
        shown.push_back({text, kind, restartTimer, addToHistory});
    }
    std::vector<Shown> shown;
};

using List = frame::CStatusHistory::List;

// Both posts come from a worker thread and return true once queued. The view stays empty until
// RunPending runs on this thread. The 400-character text comes out cut to kMaxTextChars, and the
// formatted text arrives with GEAR_UP substituted. Kinds 2 and 5 land in different per-kind lists,
// one message each.
TEST(StatusLine, TextsFromOtherThreadsArriveOnTheGuiThread) {
    platform::UiThread ui;
    RecordingView view;
    frame::CStatusLine status(ui, &view);
    std::thread([&] {
        EXPECT_TRUE(status.PostStatusText(2, std::string(400, 'x')));
        EXPECT_TRUE(status.PostStatusFormat(5, "SimConnect event %s failed", "GEAR_UP"));
    }).join();
    EXPECT_TRUE(view.shown.empty()) << "nothing runs before the GUI thread takes it";
    ui.RunPending();
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(view.shown[0].text.size(), frame::CStatusLine::kMaxTextChars);
    EXPECT_TRUE(view.shown[0].restartTimer);
    EXPECT_EQ(view.shown[1].text, "SimConnect event GEAR_UP failed");
    EXPECT_EQ(status.History().Messages(List::Errors).size(), 1u);
    EXPECT_EQ(status.History().Messages(List::Informational).size(), 1u);
    EXPECT_EQ(status.History().Messages(List::All).front(), "SimConnect event GEAR_UP failed");
}

// Ready is shown with both flags false, so of the two texts only "Interfaces loaded." reaches the
// history.
TEST(StatusLine, ReadyNeitherRestartsTheTimerNorJoinsTheHistory) {
    platform::UiThread ui;
    RecordingView view;
    frame::CStatusLine status(ui, &view);
    EXPECT_TRUE(status.PostStatusId(common::kIdReady, 2));
    EXPECT_TRUE(status.PostStatusId(common::kIdInterfacesLoaded, 2));
    ui.RunPending();
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(view.shown[0].text, "Ready");
    EXPECT_FALSE(view.shown[0].restartTimer);
    EXPECT_FALSE(view.shown[0].addToHistory);
    EXPECT_EQ(view.shown[1].text, "Interfaces loaded.");
    EXPECT_EQ(status.History().Messages(List::All).size(), 1u);
}

// BeginClosing makes later posts return false. It also stops a text queued before it from being
// shown when the queue later runs.
TEST(StatusLine, TextsPostedWhileClosingAreDropped) {
    platform::UiThread ui;
    RecordingView view;
    frame::CStatusLine status(ui, &view);
    EXPECT_TRUE(status.PostStatusText(2, "queued before closing"));
    status.BeginClosing();
    EXPECT_FALSE(status.PostStatusText(2, "too late"));
    ui.RunPending();
    EXPECT_TRUE(view.shown.empty()) << "a text still queued when closing began is dropped too";
}

// With 201 messages added, All keeps the 200 newest, newest first: message 201 leads, message 1 is
// dropped and message 2 is last. The per-kind counts still include message 1. The odd numbers
// 1..201 give 101 messages of kind 2 (Informational), and the even numbers 2..200 give 100 of kind
// 6 (Errors).
TEST(StatusHistory, KeepsTwoHundredNewestFirst) {
    frame::CStatusHistory history;
    for (int i = 1; i <= 201; ++i) history.Add("message " + std::to_string(i), i % 2 ? 2 : 6);
    EXPECT_EQ(history.Messages(List::All).size(), 200u);
    EXPECT_EQ(history.Messages(List::All).front(), "message 201");
    EXPECT_EQ(history.Messages(List::All).back(), "message 2");
    EXPECT_EQ(history.Messages(List::Informational).size(), 101u);
    EXPECT_EQ(history.Messages(List::Errors).size(), 100u);
}

}  // namespace
