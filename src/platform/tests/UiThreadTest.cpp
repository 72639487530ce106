/*
 * Tests UiThread's own loop, its closing and its hand-over to a dispatcher. Each test uses a new
 * object built on the test thread, which is therefore the GUI thread.
 */
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(UiThread, RunsPostedTasksOnItsThreadInOrder) {
    platform::UiThread ui;
    std::vector<int> order;
    std::atomic<bool> allOnUiThread {true};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // All tasks come from one worker thread, so they must run in the order they were
            // posted, 0 to 99.
            ui.Post([&, i] {
                allOnUiThread = allOnUiThread && ui.IsUiThread();
                order.push_back(i);
            });
        }
        // Quit is posted last, so it runs only after the 100 tasks, and it makes Run return 7.
        ui.Post([&] { ui.Quit(7); });
    });
    EXPECT_EQ(ui.Run(), 7);
    worker.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(allOnUiThread);
}

TEST(UiThread, DropsTasksOnceClosed) {
    platform::UiThread ui;
    int ran = 0;
    EXPECT_TRUE(ui.Post([&] { ++ran; }));
    ui.Close();
    EXPECT_FALSE(ui.Post([&] { ++ran; }));
    // Close dropped the task posted before it, so nothing is left for RunPending.
    EXPECT_EQ(ui.RunPending(), 0u);
    EXPECT_EQ(ran, 0);
}

TEST(UiThread, DispatcherTakesQueuedAndNewTasks) {
    platform::UiThread ui;
    std::vector<platform::UiThread::Task> handedOver;
    int ran = 0;
    ui.Post([&] { ++ran; });
    // Installing the dispatcher moves the task already queued to it, and the next Post goes
    // straight to it, which gives two handed-over tasks.
    ui.SetDispatcher([&](platform::UiThread::Task task) { handedOver.push_back(std::move(task)); });
    ui.Post([&] { ++ran; });
    ASSERT_EQ(handedOver.size(), 2u);
    for (auto& task : handedOver) task();
    EXPECT_EQ(ran, 2);
}

}  // namespace
