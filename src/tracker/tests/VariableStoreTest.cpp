/*
 * Tests the internal variable store and the operations applied to it. A missing or empty name
 * reads as -1, registering keeps a value already set, and text values read as a leading decimal.
 * ApplyVariableOperation reads, changes and stores one variable and returns the new value. The
 * turnondur operation also schedules a CDurationTimers entry that later puts the variable back to
 * 0. The thread tests check that concurrent operations and an expiring duration lose no change.
 */
#include "tracker/VariableStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>

#include <thread>
#include <vector>

namespace {

TEST(VariableStore, UnknownAndEmptyNames) {
    tracker::CVariableStore store;
    EXPECT_EQ(store.GetVariable("Gear"), -1);
    EXPECT_EQ(store.GetVariable(""), -1);
    // Setting or registering under an empty name adds nothing.
    store.SetVariable("", 5);
    EXPECT_TRUE(store.Names().empty());
    store.RegisterVariable("");
    EXPECT_TRUE(store.Names().empty());
}

TEST(VariableStore, RegisterKeepsKnownValuesAndTextReadsAsDecimal) {
    tracker::CVariableStore store;
    store.RegisterVariable("Flaps");
    EXPECT_EQ(store.GetVariable("Flaps"), -1);
    store.SetVariable("Flaps", 3);
    store.RegisterVariable("Flaps");
    EXPECT_EQ(store.GetVariable("Flaps"), 3);
    EXPECT_EQ(store.GetVariable("flaps"), -1) << "names are case-sensitive";

    // Text that does not start with a number reads as 0; a leading number is kept up to the first
    // non-digit.
    store.SetVariableText("Flaps", "abc");
    EXPECT_EQ(store.GetVariable("Flaps"), 0);
    store.SetVariableText("Flaps", "-12x");
    EXPECT_EQ(store.GetVariable("Flaps"), -12);

    // The two system variables start at 0 rather than -1.
    store.InitSystemVariables();
    EXPECT_EQ(store.GetVariable("System - LED Test"), 0);
    EXPECT_EQ(store.GetVariable("System - Resend Switch States"), 0);
}

TEST(VariableStore, ManyThreadsSeeConsistentValues) {
    tracker::CVariableStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread writes only its own variable, so it must read back exactly what it set,
        // while all of the threads register one shared name.
        threads.emplace_back([&store, t] {
            const std::string name = "v" + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                store.SetVariable(name, i);
                store.RegisterVariable("shared");
                ASSERT_EQ(store.GetVariable(name), i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Four per-thread names plus "shared", which is registered many times yet listed once.
    EXPECT_EQ(store.Names().size(), 5u);
    // Registered but never set, so it still reads -1.
    EXPECT_EQ(store.GetVariable("shared"), -1);
}

}  // namespace

#include "tracker/DurationTimers.h"

#include "common/Log.h"

#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Polls every 5 ms and returns false once the limit passes with the condition still false.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(VariableOperations, NewValues) {
    struct Case {
        std::int32_t before;  // -2: not in the store
        const char* operation;
        const char* value;
        std::int32_t after;
    };
    // Each case starts from a fresh store. A missing variable reads as -1, so toggling it gives 0
    // and incrementing it by 1 gives 0. Increment wraps from INT32_MAX to INT32_MIN.
    const Case cases[] = {
        {5, "toggle", "", 0},       {-2, "toggle", "", 0},       {0, "toggle", "", 1},
        {7, "set", "abc", 0},       {7, "set", "42", 42},        {-2, "increment", "1", 0},
        {10, "increment", "-3", 7}, {10, "decrement", "4", 6},   {3, "turnon", "", 1},
        {3, "turnoff", "", 0},      {2147483647, "increment", "1", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        tracker::CVariableStore store;
        if (c.before != -2) store.SetVariable("v", c.before);
        EXPECT_EQ(tracker::ApplyVariableOperation(store, "v", c.operation, c.value, nullptr), c.after)
            << c.before << " " << c.operation << " " << c.value;
        EXPECT_EQ(store.GetVariable("v"), c.after);
    }
}

TEST(VariableOperations, UnknownOperationStoresNothing) {
    tracker::CVariableStore store;
    store.SetVariable("v", 9);
    try {
        // Operation names are case-sensitive: "Set" is not "set".
        tracker::ApplyVariableOperation(store, "v", "Set", "1", nullptr);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid Operation");
    }
    // The value stays at 9 when the operation is refused.
    EXPECT_EQ(store.GetVariable("v"), 9);
}

TEST(VariableOperations, TurnOnForADurationThenBackToZero) {
    testsupport::TempDir dir;
    common::CLog log;
    log.SetFileName(dir / "Kestrova.log");
    // Enabled so the expiry message reaches the file read below.
    log.Enable(true);
    tracker::CVariableStore store;
    tracker::CDurationTimers timers(store, log);

    // Sets Beacon to 1 and returns that value; the 150 entry puts it back to 0 within the 3 s wait
    // below.
    EXPECT_EQ(tracker::ApplyVariableOperation(store, "Beacon", "turnondur", "150", &timers), 1);
    EXPECT_EQ(store.GetVariable("Beacon"), 1);
    // A second, longer duration does not cancel the first.
    tracker::ApplyVariableOperation(store, "Beacon", "turnondur", "5000", &timers);
    ASSERT_TRUE(WaitFor([&] { return store.GetVariable("Beacon") == 0; }, 3s));
    std::ifstream in(dir / "Kestrova.log");
    std::string logText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("Setting internal variable Beacon back to 0 as the duration has expired"),
              std::string::npos);

    // Stopping the timers (the tracker goes) leaves the variable as it is.
    store.SetVariable("Beacon", 1);
    timers.StopAll();
    // StopAll leaves no timer running.
    EXPECT_EQ(timers.Running(), 0u);
    EXPECT_EQ(store.GetVariable("Beacon"), 1);
}

// Calls made by each thread; the totals below are twice this.
constexpr int kPerThread = 100000;

// Runs `operation` kPerThread times on two threads at once; the values each
// call returned.
std::vector<std::int32_t> RunOnTwoThreads(tracker::CVariableStore& store, const std::string& operation,
                                          const std::function<void()>& meanwhile = {}) {
    std::vector<std::int32_t> results[2];
    std::vector<std::thread> threads;
    // A barrier: each thread spins until both have started, so their calls overlap.
    std::atomic<int> started{0};
    for (auto& out : results) {
        out.reserve(kPerThread);
        threads.emplace_back([&store, &operation, &out, &started] {
            // Both run at once, not one after the other.
            started.fetch_add(1);
            while (started.load() < 2) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                out.push_back(tracker::ApplyVariableOperation(store, "Shared", operation, "1", nullptr));
            }
        });
    }
    // Runs on the test thread while the workers run, e.g. to wait for a timer's expiry.
    if (meanwhile) meanwhile();
    for (auto& thread : threads) thread.join();
    // Thread 0's results come first, then thread 1's; the order within each thread is kept, but
    // how the two interleaved is lost.
    results[0].insert(results[0].end(), results[1].begin(), results[1].end());
    return results[0];
}

TEST(VariableOperations, TwoThreadsLoseNoChange) {
    struct Case {
        const char* operation;
        std::int32_t start;
        std::int32_t end;
    };
    // A lost update would leave the total off: 200000 increments from 5 must end at 200005, and
    // 200000 toggles must return to the start.
    const Case cases[] = {
        {"increment", 5, 5 + 2 * kPerThread},
        {"decrement", 5, 5 - 2 * kPerThread},
        {"toggle", 0, 0},  // an even number of toggles
    };
    for (const auto& c : cases) {
        tracker::CVariableStore store;
        store.SetVariable("Shared", c.start);
        RunOnTwoThreads(store, c.operation);
        EXPECT_EQ(store.GetVariable("Shared"), c.end) << c.operation;
    }
}

TEST(VariableOperations, ADurationExpiringAmidIncrementsLosesNothing) {
    testsupport::TempDir dir;
    common::CLog log;
    log.SetFileName(dir / "Kestrova.log");
    // A few rounds: where the expiry falls among the increments varies.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        tracker::CVariableStore store;
        tracker::CDurationTimers timers(store, log);
        // A duration of 2 sets Shared to 1, and its expiry puts Shared back to 0 at some point
        // during or after the increments.
        ASSERT_EQ(tracker::ApplyVariableOperation(store, "Shared", "turnondur", "2", &timers), 1);
        const auto results = RunOnTwoThreads(store, "increment", [&] {
            ASSERT_TRUE(WaitFor([&] { return timers.Running() == 0; }, 5s));
        });
        // Every increment saw the one before it, and the expiry came between two
        // of them: the values returned are 2, 3, ... up to the expiry, then
        // 1, 2, ... up to the final value, each exactly once.
        const std::int32_t final = store.GetVariable("Shared");
        ASSERT_GE(final, 0);
        ASSERT_LE(final, 2 * kPerThread);
        // Sized 2 * kPerThread + 2 so index 200001 exists: if the expiry comes after every
        // increment, the last value returned is 200001.
        std::vector<int> seen(2 * kPerThread + 2, 0);
        for (std::int32_t value : results) {
            ASSERT_GE(value, 1);
            ASSERT_LT(value, static_cast<std::int32_t>(seen.size()));
            ++seen[static_cast<std::size_t>(value)];
        }
        // Increments after the expiry count up from 0 to final, so the rest happened before it.
        // For example, final 150000 leaves 50000 increments before the expiry, returning 2 to
        // 50001.
        const std::int32_t beforeExpiry = 2 * kPerThread - final;
        for (std::int32_t value = 1; value < static_cast<std::int32_t>(seen.size()); ++value) {
            // Values 2 to beforeExpiry + 1 come once from before the expiry, and values 1 to final
            // once from after it. In the example, 2 to 50001 appear twice, while 1 and 50002 to
            // 150000 appear once.
            const int expected = (value >= 2 && value <= beforeExpiry + 1) + (value <= final);
            ASSERT_EQ(seen[static_cast<std::size_t>(value)], expected) << "value " << value << ", final " << final;
        }
    }
}

}  // namespace
