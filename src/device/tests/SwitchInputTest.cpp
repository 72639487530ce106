/*
 * Tests the switch scanning thread of CKestrovaController. A Recorder callback collects every
 * (number, state) call under its mutex and wakes waiters. The SwitchInput fixture either sets the
 * emulated board's switch matrix or injects raw input reports on interface 1. Enabling gives a
 * start call (0, 0), then one call per switch, 64 in narrow mode and 128 in wide mode, and after
 * that only changes. FrameCalls tells a test when a frame has been taken by using switch 1 as a
 * marker, so tests that use it avoid switch 1.
 */
#include "ControllerFixture.h"

#include "platform/LastError.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

using devicetest::ControllerFixture;
using devicetest::MakeBoard;
using Words = std::array<std::uint16_t, 8>;

// The switch calls seen, in order.
class Recorder {
public:
    // A static function, so it can be passed as a plain callback with the Recorder as the user
    // pointer. Only the serial of the latest call is kept.
    static int Callback(const char* serial, int number, int state, void* user) {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard lock(self->mMutex);
        self->mSerial = serial;
        self->mCalls.emplace_back(number, state);
        // Notifies while still holding the lock, after the call is stored, so WaitFor's predicate
        // sees it.
        self->mChanged.notify_all();
        // Whatever the test set goes back to the scanning thread; 0 ends the thread, as
        // CallbackReturning0EndsTheThread shows.
        return self->mResult;
    }

    // Waits until at least `count` calls came.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mMutex);
        // Gives up after 10 s and returns false instead of hanging the test.
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mCalls.size() >= count; });
    }
    std::vector<std::pair<int, int>> Calls() {
        std::lock_guard lock(mMutex);
        return mCalls;
    }
    std::vector<std::pair<int, int>> Take() {
        std::lock_guard lock(mMutex);
        // Empties the list, so the next WaitFor counts from zero.
        return std::exchange(mCalls, {});
    }
    std::string Serial() {
        std::lock_guard lock(mMutex);
        return mSerial;
    }
    void SetResult(int result) {
        std::lock_guard lock(mMutex);
        mResult = result;
    }

private:
    std::mutex mMutex;  // guards everything below
    std::condition_variable mChanged;
    std::vector<std::pair<int, int>> mCalls;
    std::string mSerial;
    int mResult = 1;
};

class SwitchInput : public ControllerFixture {
protected:
    Recorder recorder;

    // wide asks for 128 switches; the controller may still choose narrow mode.
    bool Enable(bool wide) { return controller->EnableSwitches(true, &Recorder::Callback, &recorder, wide); }

    // Enables scanning and takes the start call and the first full report.
    void EnableAndSettle(bool wide) {
        ASSERT_TRUE(Enable(wide));
        // Example: the default board in wide mode reports mode 2, so it waits for 1 + 128 = 129
        // calls.
        const std::size_t full = 1 + (controller->SwitchMode() == 2 ? 128 : 64);
        ASSERT_TRUE(recorder.WaitFor(full));
        recorder.Take();
    }

    // Sends a frame and waits until the thread has seen it: switch 1 is
    // toggled in the same frame as a marker, so the marker's call is the last.
    std::vector<std::pair<int, int>> FrameCalls(Words words) {
        mMarker = !mMarker;
        // Bit 0 of word 0 is forced to the marker, so each frame flips switch 1 whatever the
        // caller passed.
        words[0] = static_cast<std::uint16_t>((words[0] & ~1u) | (mMarker ? 1u : 0u));
        board->SetMatrix(words);
        EXPECT_TRUE(WaitUntil([&] {
            auto calls = recorder.Calls();
            for (const auto& call : calls) {
                if (call.first == 1) return true;
            }
            return false;
        }));
        auto calls = recorder.Take();
        // The marker's calls are removed, so a caller sees only its own changes.
        std::erase_if(calls, [](const auto& call) { return call.first == 1; });
        return calls;
    }

    bool mMarker = false;
};

TEST_F(SwitchInput, StartCallThenEverySwitchOnceWithItsState) {
    // Switch 128 is set but lies outside narrow mode's 64 switches, so it gives no call.
    board->SetMatrix({0x0001, 0, 0, 0, 0, 0, 0, 0x8000});  // switch 1 and switch 128
    ASSERT_TRUE(Enable(false));
    ASSERT_TRUE(recorder.WaitFor(65));
    const auto calls = recorder.Calls();
    EXPECT_EQ(calls.front(), std::make_pair(0, 0));
    // Index 0 is the start call, so calls[n] is switch n.
    for (int n = 1; n <= 64; ++n) EXPECT_EQ(calls[static_cast<std::size_t>(n)], std::make_pair(n, n == 1 ? 1 : 0));
    EXPECT_EQ(recorder.Serial(), "00001A2B");
    EXPECT_EQ(board->SwitchMode(), 1);
}

// The fixture's default board, product 0x03EA, gets wide mode.
TEST_F(SwitchInput, WideModeReportsAll128OnTheWideBoardOnly) {
    board->SetMatrix({0, 0, 0, 0, 0, 0, 0, 0x8000});
    EnableAndSettle(true);  // checks 129 calls arrive
    EXPECT_EQ(controller->SwitchMode(), 2);
    ASSERT_TRUE(controller->DisableSwitches());
    EXPECT_EQ(board->SwitchMode(), 0);

    // Product 0x03E8 is given narrow mode even when wide is asked.
    Open(MakeBoard(u"NARROW", 0x03E8));
    ASSERT_TRUE(Enable(true));
    EXPECT_EQ(controller->SwitchMode(), 1);
    EXPECT_EQ(board->SwitchMode(), 1);
}

// The low byte of word w holds switches 8w+1..8w+8, and its high byte holds 65+8w..72+8w. So word
// 6 = 0x0081 gives 49 and 56, word 0 = 0x0100 gives 65, and word 7 = 0x8080 gives 64 and 128.
TEST_F(SwitchInput, SwitchNumbersFollowTheMatrixWords) {
    EnableAndSettle(true);
    EXPECT_EQ(FrameCalls({0, 0, 0, 0, 0, 0, 0x0081, 0}), (std::vector<std::pair<int, int>>{{49, 1}, {56, 1}}));
    EXPECT_EQ(FrameCalls({0x0100, 0, 0, 0, 0, 0, 0x0081, 0x8080}),
              (std::vector<std::pair<int, int>>{{64, 1}, {65, 1}, {128, 1}}));
    EXPECT_EQ(FrameCalls({0, 0, 0, 0, 0, 0, 0, 0}),
              (std::vector<std::pair<int, int>>{{49, 0}, {56, 0}, {64, 0}, {65, 0}, {128, 0}}));
}

TEST_F(SwitchInput, NarrowModeNeverReportsHighBytes) {
    EnableAndSettle(false);
    // The first two reports carry high bytes, which narrow mode ignores; only the last one's
    // switch 2 gives a call.
    board->InjectInputReport(1, {0x1B, 0x01, 0, 0, 0});
    board->InjectInputReport(1, {0x1C, 0, 0, 0, 0x80});
    board->InjectInputReport(1, {0x19, 0x02});
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Take(), (std::vector<std::pair<int, int>>{{2, 1}}));
}

TEST_F(SwitchInput, HighBytesAfterReport18AreStaleUntilTheFrameCompletes) {
    EnableAndSettle(true);
    board->InjectInputReport(1, {0x1B, 0, 0x01, 0, 0});  // switch 73 closes
    board->InjectInputReport(1, {0x19});
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Take(), (std::vector<std::pair<int, int>>{{73, 1}}));

    // After 18 the 1B that says "73 open" is ignored; the low bytes still count.
    board->InjectInputReport(1, {0x18});
    // This high-byte report says switch 73 is open, but it comes while the mark set by 18 is in
    // force.
    board->InjectInputReport(1, {0x1B, 0, 0, 0, 0});
    board->InjectInputReport(1, {0x19, 0x02});
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Take(), (std::vector<std::pair<int, int>>{{2, 1}}));

    // The completed frame cleared the mark: the same 1B is taken now.
    board->InjectInputReport(1, {0x1B, 0, 0, 0, 0});
    board->InjectInputReport(1, {0x19, 0x02});
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Take(), (std::vector<std::pair<int, int>>{{73, 0}}));
}

TEST_F(SwitchInput, SameFrameGivesNoCallsAndRefreshReportsEverySwitchAgain) {
    EnableAndSettle(false);
    // A frame identical to the last gives no calls. The next frame's only change, word 2 bit 2, is
    // switch 8*2+2+1 = 19.
    board->SendFrameReports({0x1A, 0x19});  // unchanged
    EXPECT_EQ(FrameCalls({0, 0, 0x0004, 0, 0, 0, 0, 0}), (std::vector<std::pair<int, int>>{{19, 1}}));

    // A refresh reports all 64 switches without a new start call, so calls[18] is switch 19.
    controller->RequestSwitchRefresh();
    ASSERT_TRUE(recorder.WaitFor(64));
    const auto calls = recorder.Take();
    ASSERT_EQ(calls.size(), 64u);
    EXPECT_EQ(calls[18], std::make_pair(19, 1));
}

TEST_F(SwitchInput, EnablingTwiceFailsAndSendsNothing) {
    EnableAndSettle(false);
    board->ClearOutputLog();
    EXPECT_FALSE(Enable(false));
    // Refused however it is called while scanning is on, even with an empty callback.
    EXPECT_FALSE(controller->EnableSwitches(true, {}, nullptr, false));
    ASSERT_TRUE(controller->DisableSwitches());
    EXPECT_FALSE(controller->DisableSwitches());
    // After the clear, only the single successful disable sent a report on interface 1.
    const auto sent = board->OutputReports(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 0x18);
    EXPECT_EQ(sent[0][1], 0);
}

TEST_F(SwitchInput, CallbackReturning0EndsTheThread) {
    EnableAndSettle(false);
    // The next callback return ends the scanning thread.
    recorder.SetResult(0);
    board->SetSwitch(5, true);
    ASSERT_TRUE(WaitUntil([&] { return !controller->IsSwitchThreadRunning(); }));
    // Only the change that ended the thread was delivered.
    EXPECT_EQ(recorder.Take().size(), 1u);
    // Scanning still counts as enabled after the thread ended, so it must be disabled before it
    // can be enabled again.
    EXPECT_TRUE(controller->AreSwitchesEnabled());

    // Scanning can be switched off and on again after such an end.
    ASSERT_TRUE(controller->DisableSwitches());
    recorder.SetResult(1);
    ASSERT_TRUE(Enable(false));
    ASSERT_TRUE(recorder.WaitFor(65));
    // Switch 5 is still closed, so the fresh full report gives it state 1.
    EXPECT_EQ(recorder.Calls()[5], std::make_pair(5, 1));
}

TEST_F(SwitchInput, PullingTheBoardMidFrameEndsTheThreadAndShutdownReturns) {
    EnableAndSettle(true);
    board->SendFrameReports({0x1A, 0x1B});  // the thread now holds the controller lock, waiting for 1C and 19
    // Waits until every queued report has been consumed and the thread is blocked in a read,
    // halfway through a frame.
    ASSERT_TRUE(WaitUntil([&] {
        return board->PendingInputReports(1) == 0 && board->WaitingHostReads(1) > 0 &&
               layer->DeviceQueuedReports(handle, 1) == 0;
    }));
    board->SetUnplugged(true);
    layer->DeviceCloseAll();  // what the application does when told the board went
    // The pulled board must end the thread even though it was waiting for the rest of the frame.
    ASSERT_TRUE(WaitUntil([&] { return !controller->IsSwitchThreadRunning(); }));
    controller->Shutdown();
    EXPECT_FALSE(controller->AreSwitchesEnabled());
    // The partial frame never completed, so it gave no calls.
    EXPECT_TRUE(recorder.Calls().empty());
}

}  // namespace

namespace {

TEST_F(SwitchInput, StalledBoardOnlyCostsTimeoutsAndShutdownReturns) {
    EnableAndSettle(false);
    // A stalled board sends nothing, so every read times out.
    board->SetStalled(true);
    board->SetSwitch(9, true);  // lost: a stalled board sends nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a couple of 50 ms read time-outs
    // Time-outs alone do not end the thread.
    EXPECT_TRUE(controller->IsSwitchThreadRunning());
    EXPECT_TRUE(recorder.Calls().empty());
    // Must return and stop the thread even though every read only times out.
    controller->Shutdown();
    EXPECT_FALSE(controller->IsSwitchThreadRunning());
}


// A callback that turns scanning off and on again (as a reload from inside a
// switch action does): the thread really scans on, with the new callback, and
// reports every switch afresh.
TEST_F(SwitchInput, DisableAndEnableFromTheCallbackKeepsScanning) {
    EnableAndSettle(false);
    Recorder second;
    std::atomic<int> enabled{-1};
    // Carries the controller and both recorders through the single user pointer.
    struct Context {
        device::CKestrovaController* controller;
        Recorder* first;
        Recorder* second;
        std::atomic<int>* enabled;
    } context{controller.get(), &recorder, &second, &enabled};
    ASSERT_TRUE(controller->DisableSwitches());
    // The first scanning is turned off and replaced by this callback, which logs into the first
    // recorder.
    ASSERT_TRUE(controller->EnableSwitches(
        true,
        [](const char* serial, int number, int state, void* user) {
            auto* c = static_cast<Context*>(user);
            Recorder::Callback(serial, number, state, c->first);
            // Only the first press of switch 7 triggers the re-enable; enabled then moves off -1,
            // so later calls pass through.
            if (number == 7 && state == 1 && c->enabled->load() == -1) {
                c->controller->DisableSwitches();
                *c->enabled = c->controller->EnableSwitches(true, &Recorder::Callback, c->second, false) ? 1 : 0;
            }
            return 1;
        },
        &context, false));
    // Start call plus 64 switches of the replacing callback.
    ASSERT_TRUE(recorder.WaitFor(65));
    // This press makes the callback disable scanning and enable it again with the second recorder.
    board->SetSwitch(7, true);
    ASSERT_TRUE(WaitUntil([&] { return enabled.load() != -1; }));
    // 1 means the nested EnableSwitches succeeded.
    ASSERT_EQ(enabled.load(), 1) << "enabling from the callback must start scanning or fail";
    // The start call, then every switch with its state, then live changes.
    ASSERT_TRUE(second.WaitFor(65)) << "no thread reads the board";
    // The new scanning begins with its own start call and a full report.
    EXPECT_EQ(second.Calls().front(), std::make_pair(0, 0));
    // Switch 7 is still closed, so the full report gives it state 1.
    EXPECT_EQ(second.Calls()[7], std::make_pair(7, 1));
    second.Take();
    // A live change after the restart must reach the second recorder.
    board->SetSwitch(9, true);
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_EQ(second.Calls().front(), std::make_pair(9, 1));
    EXPECT_TRUE(controller->IsSwitchThreadRunning());
    EXPECT_TRUE(controller->AreSwitchesEnabled());
    EXPECT_EQ(board->SwitchMode(), 1);
    controller->Shutdown();
    EXPECT_FALSE(controller->IsSwitchThreadRunning());
}

}  // namespace
