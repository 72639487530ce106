/*
 * Drives the controller against an emulated board and checks what reaches the board: LED matrix
 * and pin queries on interface 1, port reports on interface 0, and replies read back through
 * per-class queues. ControllerFixture gives each test a fresh board, layer and controller; Sent
 * and LastSent read the board's output log, and clearing that log lets a step count only its own
 * reports. The tests cover the LED number mapping, refusals with the matrix off or in test mode,
 * caches that skip unchanged rows and ports, the digit display, an unplugged board, the read
 * queues, the LED walk thread and a board that never answers.
 */
#include "ControllerFixture.h"

#include "platform/LastError.h"

#include <filesystem>

namespace {

using Report = std::vector<std::uint8_t>;
using devicetest::ControllerFixture;

class ControllerOutputs : public ControllerFixture {
protected:
    // Clearing the log after the enable means later counts leave out the report that switched the
    // matrix on.
    void EnableLeds() {
        ASSERT_TRUE(controller->EnableLeds(true));
        board->ClearOutputLog();
    }
    // The segment byte a digit in `column` shows (row k = bit k).
    std::uint8_t ColumnCode(int column) const {
        std::uint8_t code = 0;
        // A column whose rows 0 and 1 are lit gives 0x03.
        for (int row = 0; row < 8; ++row) code |= static_cast<std::uint8_t>(board->LedOn(row, column) << row);
        return code;
    }
};

TEST_F(ControllerOutputs, LedNumbersMapToRowsAndColumns) {
    EnableLeds();
    struct Case {
        int led, row, byte, bit;
    };
    // LED n sits in row (n-1)%8 and column (n-1)/8, and the column picks byte 2+column/8 and bit
    // column%8: LED 256 is row 7, column 31, byte 5, bit 7, and LED 9 is row 0, column 1, byte 2,
    // bit 1.
    for (const Case c : {Case{1, 0, 2, 0}, Case{8, 7, 2, 0}, Case{9, 0, 2, 1}, Case{256, 7, 5, 7}}) {
        ASSERT_EQ(controller->SetLed(c.led, true, false), 0) << c.led;
        // With one LED lit, the test expects an 8-byte report whose first byte is 0x15, whose
        // second is the row and which has exactly one set bit.
        Report expected(8, 0);
        expected[0] = 0x15;
        expected[1] = static_cast<std::uint8_t>(c.row);
        expected[static_cast<std::size_t>(c.byte)] = static_cast<std::uint8_t>(1 << c.bit);
        EXPECT_EQ(LastSent(1), expected) << c.led;
        ASSERT_EQ(controller->SetLed(c.led, false, false), 0);
    }
}

TEST_F(ControllerOutputs, LedWritesAreRefusedOutOfRangeInTestModeAndWithTheMatrixOff) {
    // With the matrix still off, both an LED write and a display write give -3.
    EXPECT_EQ(controller->SetLed(5, true, false), -3);
    EXPECT_EQ(controller->WriteDisplay(1, "1", -1, 0, ' '), -3);
    EnableLeds();
    // LED numbers outside 1 to 256 give -1 and send nothing.
    EXPECT_EQ(controller->SetLed(257, true, false), -1);
    EXPECT_EQ(controller->SetLed(0, true, false), -1);
    EXPECT_EQ(Sent(1), 0u);

    // SetAllLeds(true) puts the controller in test mode, where plain writes give -2 and only a
    // forced write is sent; LED 5 is row 4 of column 0.
    ASSERT_EQ(controller->SetAllLeds(true), 0);
    EXPECT_TRUE(controller->IsTestMode());
    EXPECT_EQ(controller->SetLed(5, false, false), -2);
    EXPECT_EQ(controller->WriteDisplay(1, "8", -1, 0, ' '), -2);
    EXPECT_EQ(controller->SetLed(5, false, true), 0) << "forced writes pass in test mode";
    EXPECT_FALSE(board->LedOn(4, 0));
    ASSERT_EQ(controller->SetAllLeds(false), 0);
    EXPECT_FALSE(controller->IsTestMode());
}

TEST_F(ControllerOutputs, UnchangedRowsAreNotSent) {
    ASSERT_TRUE(controller->EnableLeds(true));
    // The second enable finds the matrix already on, so the log holds a single report.
    ASSERT_TRUE(controller->EnableLeds(true));
    EXPECT_EQ(Sent(1), 1u) << "enabling twice sends one report";
    board->ClearOutputLog();

    ASSERT_EQ(controller->WriteLedRow(3, 1, 2, 3, 4, false), 0);
    ASSERT_EQ(controller->WriteLedRow(3, 1, 2, 3, 4, false), 0);
    // A -1 leaves its byte as it was, so only the third byte becomes 9; the repeated identical
    // write sent nothing, which gives 2 reports in all.
    ASSERT_EQ(controller->WriteLedRow(3, -1, -1, 9, -1, false), 0);
    EXPECT_EQ(Sent(1), 2u);
    EXPECT_EQ(board->LedRow(3), (std::array<std::uint8_t, 4>{1, 2, 9, 4}));
    // Rows run from 0 to 7, so row 8 gives -1.
    EXPECT_EQ(controller->WriteLedRow(8, 0, 0, 0, 0, false), -1);
}

TEST_F(ControllerOutputs, DisplayJustifiesCutsAndPlacesDecimalPoints) {
    struct Case {
        int first;
        const char* text;
        int width, justification;
        int firstShown;  // 0-based column of the first digit
        std::vector<std::uint8_t> digits;
    };
    // The display number counts from 1, so 5 lands on 0-based column 4. Justification 1 pads or
    // keeps the right end and 0 the left end: "12.3" at width 4 gets one blank column first, and
    // "12345" at width 3 shows 1,2,3 or 3,4,5. A point joins the digit before it and takes no
    // column of its own, and width -1 uses the text's own length.
    const Case cases[] = {
        {5, "12.3", 4, 1, 4, {0x00, 0x06, 0x5B | 0x80, 0x4F}},
        {1, "12345", 3, 0, 0, {0x06, 0x5B, 0x4F}},
        {1, "12345", 3, 1, 0, {0x4F, 0x66, 0x6D}},
        {1, "8.8.", -1, 0, 0, {0xFF, 0xFF}},
        {1, ".5", -1, 0, 0, {0x80, 0x6D}},
        {30, "-E-r", -1, 0, 29, {0x40, 0x79, 0x40}},  // the fourth digit falls off the matrix
        {1, "7", 2, 0, 0, {0x07, 0x00}},
    };
    for (const Case& c : cases) {
        EnableLeds();
        ASSERT_EQ(controller->ClearLeds(), 0);
        ASSERT_EQ(controller->WriteDisplay(c.first, c.text, c.width, c.justification, ' '), 0) << c.text;
        for (std::size_t i = 0; i < c.digits.size(); ++i) {
            EXPECT_EQ(ColumnCode(c.firstShown + static_cast<int>(i)), c.digits[i]) << c.text << " digit " << i;
        }
        board->ClearOutputLog();
        // Writing the same text again must find every column unchanged in the cache, so nothing is
        // sent.
        ASSERT_EQ(controller->WriteDisplay(c.first, c.text, c.width, c.justification, ' '), 0);
        EXPECT_EQ(Sent(1), 0u) << "the same display again sent reports: " << c.text;
    }
}

TEST_F(ControllerOutputs, DisplayLeavesOtherColumnsAlone) {
    EnableLeds();
    ASSERT_EQ(controller->SetLed(1, true, false), 0);  // column 0
    // A display that starts at 2 begins at column 1. Column 0 keeps the LED lit above, and column
    // 3, past the two digits, stays dark.
    ASSERT_EQ(controller->WriteDisplay(2, "88", -1, 0, ' '), 0);
    EXPECT_TRUE(board->LedOn(0, 0));
    EXPECT_EQ(ColumnCode(1), 0x7F);
    EXPECT_EQ(ColumnCode(3), 0x00);
}

TEST_F(ControllerOutputs, PortBitReadsThePinsOnceThenSendsOnlyChanges) {
    board->ClearOutputLog();
    // The first port write queries the pin levels once on interface 1, then sends all four ports
    // on interface 0. Setting bit 3 of port 0 true clears that bit, turning 0xFF into 0xF7.
    ASSERT_TRUE(controller->SetPortBit(0, 3, true));
    EXPECT_EQ(LastSent(1), (Report{0xFF, 0, 0, 0, 0, 0, 0, 0})) << "the pin levels were not asked for";
    EXPECT_EQ(LastSent(0), (Report{0x00, 0xF7, 0xFF, 0xFF, 0xFF}));
    // Setting a bit that already has the wanted level sends nothing, so there is still one report
    // on each interface.
    ASSERT_TRUE(controller->SetPortBit(0, 3, true));
    ASSERT_TRUE(controller->SetPortBit(2, 0, false));
    EXPECT_EQ(Sent(0), 1u);
    EXPECT_EQ(Sent(1), 1u);

    ASSERT_TRUE(controller->SetPortBit(0, 3, false));
    EXPECT_EQ(board->PortLevels(), (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    // Ports run from 0 to 3 and bits from 0 to 7; anything outside gives false.
    EXPECT_FALSE(controller->SetPortBit(4, 0, true));
    EXPECT_FALSE(controller->SetPortBit(0, 8, true));

    // The count goes from 2 to 4: SetAllPorts sends one report on each call, even when no level
    // changes.
    ASSERT_TRUE(controller->SetAllPorts(true));
    ASSERT_TRUE(controller->SetAllPorts(true));
    EXPECT_EQ(Sent(0), 4u) << "all ports are always sent";
    EXPECT_EQ(board->PortLevels(), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(ControllerOutputs, PulledBoardFailsWith55AndTheCachesKeepWhatWasWritten) {
    EnableLeds();
    ASSERT_TRUE(controller->SetPortBit(1, 1, true));
    board->SetUnplugged(true);
    // With the board unplugged, both the LED write and the port write fail with
    // ERROR_DEV_NOT_EXIST.
    EXPECT_EQ(controller->SetLed(5, true, false), -1);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEV_NOT_EXIST);
    EXPECT_FALSE(controller->SetPortBit(1, 2, true));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEV_NOT_EXIST);

    board->SetUnplugged(false);  // back again, with a dark matrix that must be switched on again
    Report ledMode{0x14, 1, 0, 0, 0, 0, 0, 0};
    board->HostWrite(1, ledMode.data(), ledMode.size());
    board->ClearOutputLog();
    EXPECT_EQ(controller->SetLed(5, true, false), 0);
    // LED 5 is still off in the cache because the write that failed never reached it, so it counts
    // as a change and is sent.
    EXPECT_EQ(Sent(1), 1u) << "the failed write must not have reached the cache";
    EXPECT_TRUE(controller->SetPortBit(1, 2, true));
    // Port 1 ends as 0xF9: bit 1, set before the unplug, and bit 2, set now, are both cleared.
    EXPECT_EQ(LastSent(0), (Report{0x00, 0xFF, 0xF9, 0xFF, 0xFF}));
}

TEST_F(ControllerOutputs, ReportsOfAnotherClassWaitInTheirQueue) {
    // Every ReadWithQueue call in these tests is made with the controller's lock held.
    std::lock_guard lock(controller->Lock());
    board->SendFrameReports({0x19});
    board->InjectInputReport(1, {0x02, 0x00});
    std::uint8_t reply[8] = {};
    // The class-1 read meets the 0x19 report first and parks it in queue 4, then returns the
    // class-1 reply that follows.
    ASSERT_EQ(controller->ReadWithQueue(1, 1, reply, 8), 8);
    EXPECT_EQ(reply[0], 0x02);
    EXPECT_EQ(controller->QueuedReportCount(4), 1u);

    board->SetUnplugged(true);  // the queued report needs no device
    // With the board unplugged, the class-4 read is served from that queue.
    ASSERT_EQ(controller->ReadWithQueue(4, 1, reply, 8), 8);
    EXPECT_EQ(reply[0], 0x19);
}

TEST_F(ControllerOutputs, QueuesNobodyReadsAreBoundedAndGarbageIsDropped) {
    std::lock_guard lock(controller->Lock());
    // Forty reports of a class nobody reads fill queue 2 only up to kUnreadQueueLimit, and the ten
    // garbage reports land in no queue.
    for (int i = 0; i < 40; ++i) board->SendUnreadClassReport();
    board->SendGarbage(10);
    board->InjectInputReport(1, {0xFF, 1, 2, 3, 4});
    std::uint8_t reply[8] = {};
    // The class-5 read skips past all of them to the report that starts with 0xFF.
    ASSERT_EQ(controller->ReadWithQueue(5, 1, reply, 8), 8);
    EXPECT_EQ(reply[4], 4);
    EXPECT_EQ(controller->QueuedReportCount(2), device::CKestrovaController::kUnreadQueueLimit);
    for (int cls : {1, 3, 4, 6, 7, 8}) EXPECT_EQ(controller->QueuedReportCount(cls), 0u) << cls;
}

TEST_F(ControllerOutputs, SwitchClassReadTimesOutButOtherClassesWait) {
    // With a 10 ms time-out, a class-4 read gives 0 and ERROR_TIMEOUT, while a class-1 read keeps
    // waiting through several time-outs until the report sent about 30 ms later arrives.
    layer->DeviceSetReadTimeout(handle, 10);
    std::lock_guard lock(controller->Lock());
    std::uint8_t reply[8] = {};
    EXPECT_EQ(controller->ReadWithQueue(4, 1, reply, 8), 0);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_TIMEOUT);

    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a few time-outs first
        board->InjectInputReport(1, {0x03, 0x00, 0xAB});
    });
    EXPECT_EQ(controller->ReadWithQueue(1, 1, reply, 8), 8);
    EXPECT_EQ(reply[2], 0xAB);
    late.join();
}

TEST_F(ControllerOutputs, LedWalkLightsOneLedAtATimeAndStopsDark) {
    EXPECT_EQ(controller->StartLedTest(1, 1), -1) << "needs the LED matrix";
    EnableLeds();
    ASSERT_EQ(controller->StartLedTest(1, 1), 0);
    EXPECT_TRUE(controller->IsTestMode());
    EXPECT_EQ(controller->SetLed(3, true, false), -2);
    // Reaching LED 10 shows the walk thread moves on by itself while the test only watches.
    ASSERT_TRUE(WaitUntil([&] { return controller->LastLedTestLed() >= 10; }));
    ASSERT_EQ(controller->StopLedTest(), 0);
    EXPECT_FALSE(controller->IsLedTestRunning());
    EXPECT_FALSE(controller->IsTestMode());
    const int last = controller->LastLedTestLed();
    EXPECT_GE(last, 10);
    // After the stop every row is dark, whichever LED the walk was on.
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(board->LedRow(row), (std::array<std::uint8_t, 4>{})) << "row " << row << " after LED " << last;
    }
}

TEST_F(ControllerOutputs, ShutdownSwitchesTheMatrixOffAndIsRepeatable) {
    EnableLeds();
    // Shutdown switches LED mode off, and the second call sends nothing more, which leaves one
    // report in the log.
    controller->Shutdown();
    EXPECT_FALSE(board->LedMode());
    controller->Shutdown();
    EXPECT_EQ(Sent(1), 1u);
}


// A silent board: the pin read gives up within the reply bound, and while one
// thread waits for it the LED writes of another go straight through.
TEST_F(ControllerOutputs, SilentBoardHoldsBackNoOtherOutput) {
    EnableLeds();
    board->SetFault(boardemu::BoardFault::Silent);
    std::atomic<bool> portDone{false};
    std::atomic<bool> portResult{false};
    std::thread port([&] {
        // The port write runs on its own thread because, against a silent board, it blocks waiting
        // for the pin reply.
        portResult = controller->SetPortBit(0, 3, true);
        portDone = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return Sent(1) >= 1; })) << "the pin levels were not asked for";
    EXPECT_EQ(LastSent(1), (Report{0xFF, 0, 0, 0, 0, 0, 0, 0}));
    int led = 1;
    // The LED write must finish within 400 ms while the port thread is still waiting, so the two
    // outputs do not share that wait.
    EXPECT_TRUE(FinishesWithin(std::chrono::milliseconds(400), [&] { led = controller->SetLed(5, true, false); }))
        << "the LED write waited for the pin read";
    EXPECT_EQ(led, 0);
    EXPECT_FALSE(portDone.load()) << "the pin read did not wait at all";

    // The pin read must give up within three reply waits. If it has not, closing the layer
    // releases the thread so the join cannot hang.
    EXPECT_TRUE(WaitUntil([&] { return portDone.load(); },
                          std::chrono::milliseconds(3 * device::CKestrovaController::kReplyWaitMs)));
    if (!portDone.load()) layer->DeviceCloseAll();
    port.join();
    EXPECT_TRUE(portResult.load()) << "an unanswered pin read counts as all off";
    // Only bit 3 of port 0 is cleared, as if each port had been read as 0xFF.
    EXPECT_EQ(board->PortLevels(), (std::array<std::uint8_t, 4>{0xF7, 0xFF, 0xFF, 0xFF}));

    // The board is not asked again: later writes do not wait for it.
    board->ClearOutputLog();
    EXPECT_TRUE(FinishesWithin(std::chrono::milliseconds(400), [&] { controller->SetPortBit(1, 0, false); }));
    // No new pin query goes out: the levels assumed after the first attempt stay in use.
    EXPECT_EQ(Sent(1), 0u);

    std::uint8_t levels[4] = {};
    std::uint32_t error = 0;
    EXPECT_TRUE(FinishesWithin(std::chrono::milliseconds(3 * device::CKestrovaController::kReplyWaitMs), [&] {
        // An explicit ReadPinState still asks the silent board, and it fails with ERROR_TIMEOUT.
        EXPECT_FALSE(controller->ReadPinState(&levels[0]));
        error = platform::GetLastError();
    }));
    EXPECT_EQ(error, platform::ERROR_TIMEOUT);
}

// Test mode and the walk go together whichever of a start and a stop on two
// threads comes last: never test mode without a walk.
TEST_F(ControllerOutputs, LedTestStartAndStopOnTwoThreadsStayInStep) {
    EnableLeds();
    // Each of the 200 rounds races a stop against a restart. Afterwards, test mode must come with
    // a running walk, and a final stop must leave neither.
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(controller->StartLedTest(1, 1), 0);
        std::thread stopper([&] { controller->StopLedTest(); });
        std::thread starter([&] { controller->StartLedTest(1, 1); });
        stopper.join();
        starter.join();
        if (controller->IsTestMode()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a walk on its way out has left by now
            ASSERT_TRUE(controller->IsLedTestRunning()) << "round " << round << ": test mode on with no walk";
        }
        ASSERT_EQ(controller->StopLedTest(), 0);
        ASSERT_FALSE(controller->IsTestMode());
    }
    // After all the rounds, plain LED writes are accepted again.
    EXPECT_EQ(controller->SetLed(3, true, false), 0);
}

}  // namespace

namespace {

TEST_F(ControllerOutputs, WaitForAReplyEndsWhenTheBoardIsClosed) {
    std::atomic<int> result{-2};
    std::atomic<std::uint32_t> error{0};
    std::thread waiting([&] {
        std::lock_guard lock(controller->Lock());
        std::uint8_t reply[8];
        result = controller->ReadWithQueue(1, 1, reply, 8);  // no time-out: waits until the board goes
        error = platform::GetLastError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // waiting by now; closed earlier it must end too
    layer->DeviceCloseAll();
    waiting.join();
    // Closing the layer ends the wait with 0 and ERROR_DEV_NOT_EXIST, although the layer's own
    // DeviceRead reports ERROR_TIMEOUT when it is woken the same way.
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(error.load(), platform::ERROR_DEV_NOT_EXIST);
}

}  // namespace
