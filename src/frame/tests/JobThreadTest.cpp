// The frame's job thread and the prompts its jobs reach.
#include "frame/JobThread.h"
#include "frame/PostedPrompts.h"

#include "common/Log.h"
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(JobThread, RunsJobsInOrderAwayFromTheCallerAndDropsWhatIsQueuedAtStop) {
    frame::JobThread jobs;
    std::vector<int> ran;  // only the job thread writes, the test reads after WaitIdle
    std::thread::id where;
    // Fifty jobs posted at once must run in posting order on a thread other than the test's.
    for (int i = 0; i < 50; ++i) {
        jobs.Post([&, i] {
            ran.push_back(i);
            where = std::this_thread::get_id();
        });
    }
    // WaitIdle returns only after the queue has drained, so reading `ran` and `where` here does
    // not race the job thread.
    jobs.WaitIdle();
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_NE(where, std::this_thread::get_id());

    // A running job finishes; the ones queued behind it never start.
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<int> after {0};
    jobs.Post([&] {
        started.set_value();
        release.get_future().wait();
    });
    jobs.Post([&] { ++after; });
    // Stop is started only after the first job runs, so it meets one running job and one still
    // queued.
    started.get_future().wait();
    std::thread stopper([&] { jobs.Stop(); });
    while (jobs.Post([] {})) std::this_thread::yield();  // refused: Stop is under way
    // Releasing the running job lets Stop finish; the queued increment must have been discarded.
    release.set_value();
    stopper.join();
    EXPECT_EQ(after.load(), 0);
    jobs.WaitIdle();  // returns at once once stopped
}

class RecordingPrompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string& text, Icon, Buttons) override {
        shownOn.push_back(std::this_thread::get_id());
        texts.push_back(text);
        return Answer::Yes;
    }
    std::vector<std::string> texts;
    std::vector<std::thread::id> shownOn;
};

TEST(PostedPrompts, OtherThreadsMessagesAreShownOnTheGuiThreadAndTheirQuestionsAnsweredNo) {
    platform::UiThread ui;
    RecordingPrompts real;
    common::CLog log;
    frame::CPostedPrompts prompts(ui, real, log);
    using Prompt = common::IUserPrompts;

    // On the thread that owns `ui` the call goes straight to the real prompts, and their Yes comes
    // back.
    EXPECT_EQ(prompts.MessageBox("asked here", Prompt::Icon::Question, Prompt::Buttons::YesNo), Prompt::Answer::Yes);
    std::thread other([&] {
        // Off that thread nothing blocks: an Ok-only message returns Ok at once, a yes/no question
        // No, and a yes/no/cancel question Cancel.
        EXPECT_EQ(prompts.MessageBox("upgraded", Prompt::Icon::Information, Prompt::Buttons::Ok), Prompt::Answer::Ok);
        EXPECT_EQ(prompts.MessageBox("delete?", Prompt::Icon::Question, Prompt::Buttons::YesNo), Prompt::Answer::No);
        EXPECT_EQ(prompts.MessageBox("save?", Prompt::Icon::Question, Prompt::Buttons::YesNoCancel),
                  Prompt::Answer::Cancel);
    });
    other.join();
    EXPECT_EQ(real.texts, std::vector<std::string> {"asked here"}) << "nothing shown off the GUI thread";
    // Only the information message was posted; the two questions were answered without being shown
    // at all.
    EXPECT_EQ(ui.RunPending(), 1u);
    EXPECT_EQ(real.texts, (std::vector<std::string> {"asked here", "upgraded"}));
    EXPECT_EQ(real.shownOn.back(), std::this_thread::get_id());
}

}  // namespace
