// A board served by ksv-board pulled and plugged back in, again and again:
// one removal and one arrival each time, and nothing left behind.
#include "device/ControllerChangeDetector.h"
#include "device/KestrovaControllers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts the entries of a folder. On /proc/self/fd and /proc/self/task that is this process's open
// descriptors and its threads.
std::size_t EntriesIn(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// Runs ksv-board with the arguments. Returns its exit status, or -1 when it ends by a signal or is
// still running after 20 s.
int RunBoardTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(testsupport::BinDir() / "ksv-board").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess tool(argv);
    return tool.Wait(20s);
}

class EventLog {
public:
    device::ChangeCallback Callback() {
        // Captures this, so the log must outlive the detector that calls it. Declaring the log
        // before the detector gives that order of destruction.
        return [this](std::uint32_t event, void*) {
            std::lock_guard lock(mLock);
            mEvents.push_back(event);
            mChanged.notify_all();
            return 0;
        };
    }
    // True once at least `count` events have arrived; false after 20 s without them.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, 20s, [&] { return mEvents.size() >= count; });
    }
    std::vector<std::uint32_t> Events() {
        std::lock_guard lock(mLock);
        return mEvents;
    }

private:
    std::mutex mLock;  // guards mEvents
    std::condition_variable mChanged;
    std::vector<std::uint32_t> mEvents;
};

TEST(BoardHotPlugTest, HundredReplugsGiveOneRemovalAndOneArrivalEachAndLeaveNothingBehind) {
    testsupport::IsolatedFolders folders;
    testsupport::ChildProcess server({(testsupport::BinDir() / "ksv-board").string(), "serve", "4102:AB12"});
    for (;;) {
        auto line = server.ReadLine(20s);
        ASSERT_TRUE(line) << "ksv-board serve did not get ready";
        if (*line == "ready") break;
    }
    device::CKestrovaControllers controllers;
    ASSERT_TRUE(controllers.OpenAll());
    controllers.CloseAll();
    // The baselines are taken after one open and close and before the detector starts. The final
    // comparison therefore counts only what the cycles and the detector leave behind.
    const std::size_t fds = EntriesIn("/proc/self/fd");
    const std::size_t threads = EntriesIn("/proc/self/task");
    EventLog log;
    device::ControllerChangeDetector detector;  // real boards and the isolated virtual-board folder
    ASSERT_TRUE(detector.Start(log.Callback(), nullptr));

    constexpr int kCycles = 100;
    std::size_t expected = 0;
    // Each unplug and each plug must add exactly one event. `expected` goes 1, 2 in cycle 0, then
    // 3, 4 in cycle 1, and so on up to 200.
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_TRUE(controllers.OpenAll()) << "cycle " << cycle;
        ASSERT_EQ(controllers.Count(), 1);
        ASSERT_EQ(RunBoardTool({"unplug", "AB12"}), 0);
        ASSERT_TRUE(log.WaitFor(++expected)) << "no removal in cycle " << cycle;
        // The application reopens on each change; with the board gone there is none.
        controllers.CloseAll();
        EXPECT_FALSE(controllers.OpenAll());
        ASSERT_EQ(RunBoardTool({"plug", "AB12"}), 0);
        ASSERT_TRUE(log.WaitFor(++expected)) << "no arrival in cycle " << cycle;
        controllers.CloseAll();
    }
    // Stopped before the checks, so its thread and descriptors must already be gone when they are
    // counted.
    detector.Stop();
    // 100 cycles give 200 events, a removal then an arrival each time. Any extra, missing or
    // reordered event fails the comparison.
    std::vector<std::uint32_t> alternating;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        alternating.push_back(device::kDeviceRemoveComplete);
        alternating.push_back(device::kDeviceArrival);
    }
    EXPECT_EQ(log.Events(), alternating);
    EXPECT_EQ(EntriesIn("/proc/self/fd"), fds);
    EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
}

}  // namespace
