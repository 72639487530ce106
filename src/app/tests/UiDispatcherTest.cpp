/*
 * Checks that work posted from other threads runs on the GUI thread: through
 * platform::UiThread::Post while an app::UiDispatcher is alive, and through app::CPostedCalls tied
 * to a QObject. Each case posts from plain std::thread workers, joins them, and then lets the
 * event loop turn, with QTest::qWaitFor or processEvents, so the queued calls can run. The checks
 * cover the thread each call ran on, the order of calls from one poster, and that calls are
 * dropped once the dispatcher or the owning object is gone.
 */
#include "app/PostedCalls.h"
#include "app/UiDispatcher.h"

#include "platform/UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(UiDispatcher, TasksFromOtherThreadsRunOnTheGuiThreadInTheirOrder) {
    platform::UiThread ui;
    app::UiDispatcher dispatcher(ui);
    constexpr int kThreads = 3;
    constexpr int kTasks = 500;
    // One list per poster, because calls from different threads may interleave; only the order
    // within one poster is checked.
    std::vector<std::vector<int>> seen(kThreads);  // GUI thread only
    int offThread = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                ui.Post([&, t, i] {
                    // Any call that runs off the GUI thread is counted here, and the count must
                    // stay zero.
                    if (!ui.IsUiThread()) ++offThread;
                    seen[static_cast<std::size_t>(t)].push_back(i);
                });
            }
        });
    }
    // All 1500 posts (3 threads × 500) are queued before the event loop gets a turn inside
    // qWaitFor.
    for (auto& poster : posters) poster.join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& list : seen) {
                if (list.size() < kTasks) return false;
            }
            return true;
        },
        5000));
    EXPECT_EQ(offThread, 0);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), static_cast<std::size_t>(kTasks));
        // Each list must read exactly 0, 1, …, 499.
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(list[static_cast<std::size_t>(i)], i);
    }
}

TEST(UiDispatcher, TasksQueuedWhenItGoesAreDroppedAndLaterOnesToo) {
    platform::UiThread ui;
    int ran = 0;
    auto dispatcher = std::make_unique<app::UiDispatcher>(ui);
    // The post is made from another thread while the dispatcher is alive; no events run before the
    // reset.
    std::thread([&] { ui.Post([&] { ++ran; }); }).join();
    dispatcher.reset();
    std::thread([&] { ui.Post([&] { ++ran; }); }).join();
    // Neither the call queued before the reset nor the one posted after it runs, and RunPending
    // finds nothing left over.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(ui.RunPending(), 0u);
}

}  // namespace

namespace {

// Calls posted from another thread run on the object's thread, in order; a
// call still queued when the object goes is dropped with it.
TEST(PostedCalls, RunOnTheObjectsThreadAndGoWithIt) {
    QObject owner;
    // Parented to `owner`, so `owner` deletes it when the test ends.
    auto* posted = new app::CPostedCalls(&owner);
    std::vector<int> order;
    bool offThread = false;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            posted->Post([&, i] {
                offThread = offThread || QThread::currentThread() != owner.thread();
                order.push_back(i);
            });
        }
    });
    poster.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 100; }, 5000)) << order.size();
    EXPECT_FALSE(offThread);
    // All calls come from one thread in increasing i, so a sorted list of 100 shows they ran in
    // posting order.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    bool ran = false;
    // Without a parent, it is deleted by hand before the event loop runs, so the queued call must
    // go with it.
    auto* gone = new app::CPostedCalls(nullptr);
    gone->Post([&ran] { ran = true; });
    delete gone;
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
