/*
 * Tests BoardEmulator directly through its host interface, with no socket in between. The
 * fixture's Send pads each output report to the interface's length before HostWrite, and Next
 * takes one 8-byte input report from interface 1. Cases cover reading the EEPROM over I2C, I2C
 * failures, switch frames in both modes, LED rows and ports, unplugging, stalls, refused writes
 * and the three faults.
 */
#include "board-emulator/BoardEmulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using boardemu::BoardEmulator;
using Report = std::vector<std::uint8_t>;

class BoardEmulatorTest : public ::testing::Test {
protected:
    // The P4102 preset keeps 0x41, 0x02 at 0x80 and 0x81 and 0xFF at 0x82, which the EEPROM cases
    // below read back.
    BoardEmulator board{boardemu::BoardIdentity{}, boardemu::PresetEeprom(boardemu::BoardProduct::P4102)};

    // Returns HostWrite's result; the tests expect 8 when a write is accepted and -1 when it is
    // refused.
    int Send(int iface, Report report) {
        report.resize(BoardEmulator::ReportLength(iface), 0);
        return board.HostWrite(iface, report.data(), report.size());
    }
    // The next input report of interface 1, or an empty one when none comes.
    Report Next(std::chrono::milliseconds timeout = 0ms) {
        Report report(8, 0);
        const int n = board.HostRead(1, report.data(), report.size(), timeout);
        if (n <= 0) return {};
        return report;
    }
};

// The first two reads return the product bytes 0x41, 0x02 in reply bytes 2 and 3. The next
// one-byte read returns 0xFF, the preset's byte after them, so the read position moved on by two.
TEST_F(BoardEmulatorTest, EepromIsReadThroughTheIicRequestsAndTheAddressAdvances) {
    ASSERT_EQ(Send(1, {0x01, 0x01}), 8);
    ASSERT_EQ(Send(1, {0x02, 0x82, 0xA0, 0x80}), 8);
    EXPECT_EQ(Next(), (Report{0x02, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(Send(1, {0x03, 0x02, 0xA1}), 8);
    EXPECT_EQ(Next(), (Report{0x03, 0, 0x41, 0x02, 0, 0, 0, 0}));
    ASSERT_EQ(Send(1, {0x03, 0x01, 0xA1}), 8);  // continues after the bytes already read
    EXPECT_EQ(Next(), (Report{0x03, 0, 0xFF, 0, 0, 0, 0, 0}));
}

TEST_F(BoardEmulatorTest, IicRequestsFailWithBit7) {
    struct Case {
        const char* what;
        bool mode;
        bool failure;
        std::uint8_t device;
    };
    // Each case has one cause of failure: I2C mode off, a failure set with SetIicFailure, or
    // device 0xA2 instead of 0xA0.
    const Case cases[] = {
        {"I2C mode off", false, false, 0xA0},
        {"scripted failure", true, true, 0xA0},
        {"chip 2 is not fitted", true, false, 0xA2},
    };
    // The cases share one board, so each sets the mode and the scripted failure again before its
    // request.
    for (const Case& c : cases) {
        Send(1, {0x01, static_cast<std::uint8_t>(c.mode)});
        board.SetIicFailure(c.failure);
        Send(1, {0x02, 0x82, c.device, 0x80});
        Report reply = Next();
        ASSERT_EQ(reply.size(), 8u) << c.what;
        EXPECT_EQ(reply[0], 0x02) << c.what;
        EXPECT_EQ(reply[1] & 0x80, 0x80) << c.what;
    }
}

TEST_F(BoardEmulatorTest, FramesFollowTheSwitchModeAndRequest19) {
    board.SetSwitch(3, true);  // not scanning: no frame
    EXPECT_EQ(board.PendingInputReports(1), 0u);

    Send(1, {0x18, 0x02});
    board.SetSwitch(65, true);   // high byte of word 0
    board.SetSwitch(64, true);   // low byte of word 7
    Send(1, {0x19});
    Report last;
    std::vector<std::uint8_t> ids;
    // Takes reports until none is waiting, so `ids` holds every report the switch changes and
    // request 0x19 produced.
    for (Report r = Next(); !r.empty(); r = Next()) {
        ids.push_back(r[0]);
        last = r;
    }
    // Mode 2 gives three groups of four reports here; mode 1 below gives a single group of two.
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{0x1A, 0x1B, 0x1C, 0x19, 0x1A, 0x1B, 0x1C, 0x19, 0x1A, 0x1B, 0x1C, 0x19}));
    EXPECT_EQ(last, (Report{0x19, 0x04, 0, 0, 0, 0, 0, 0}));

    Send(1, {0x18, 0x01});
    Send(1, {0x19});
    ids.clear();
    for (Report r = Next(); !r.empty(); r = Next()) ids.push_back(r[0]);
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{0x1A, 0x19}));
}

// With product id 0x03E8, the mode 2 request leaves the switch mode at 1.
TEST_F(BoardEmulatorTest, NarrowBoardRefusesTheWideMode) {
    boardemu::BoardIdentity identity;
    identity.productId = 0x03E8;
    BoardEmulator narrow(identity, boardemu::PresetEeprom(boardemu::BoardProduct::Empty));
    Report request{0x18, 0x02, 0, 0, 0, 0, 0, 0};
    narrow.HostWrite(1, request.data(), request.size());
    EXPECT_EQ(narrow.SwitchMode(), 1);
}

TEST_F(BoardEmulatorTest, LedRowsNeedLedModeAndPortsAnswerFF) {
    // Before 0x14 0x01 the row write has no effect, even with every bit set.
    Send(1, {0x15, 0x02, 0xFF});
    EXPECT_FALSE(board.LedOn(2, 0));
    Send(1, {0x14, 0x01});
    Send(1, {0x15, 0x07, 0, 0, 0, 0x80});
    EXPECT_TRUE(board.LedOn(7, 31));

    // The four port bytes written on interface 0 come back in bytes 1 to 4 of the reply to request
    // 0xFF.
    Send(0, {0x00, 0xF7, 0xFF, 0x00, 0xFF});
    Send(1, {0xFF});
    EXPECT_EQ(Next(), (Report{0xFF, 0xF7, 0xFF, 0x00, 0xFF, 0, 0, 0}));
}

TEST_F(BoardEmulatorTest, UnpluggedFailsAndWakesAWaitingReader) {
    // A negative timeout waits with no limit, so only SetUnplugged can end this read. It must
    // return -1 whether the reader starts before or after the unplug.
    std::thread reader([this] {
        std::uint8_t buffer[8];
        EXPECT_EQ(board.HostRead(1, buffer, sizeof buffer, -1ms), -1);
    });
    board.SetUnplugged(true);
    reader.join();
    EXPECT_EQ(Send(1, {0x14, 0x01}), -1);
}

// While stalled, neither the 0xFF answer nor the three garbage reports come out. After the stall
// ends, the first report waiting has id 0x04.
TEST_F(BoardEmulatorTest, StalledBoardSendsNothing) {
    board.SetStalled(true);
    Send(1, {0xFF});
    board.SendGarbage(3);
    EXPECT_TRUE(Next(5ms).empty());
    board.SetStalled(false);
    board.SendUnreadClassReport();
    EXPECT_EQ(Next()[0], 0x04);
}

// Eight bytes are the wrong length for interface 0, and interface 2 refuses the write; neither
// write is counted.
TEST_F(BoardEmulatorTest, WriteOfTheWrongLengthIsRefused) {
    std::uint8_t report[8] = {0x14, 0x01};
    EXPECT_EQ(board.HostWrite(0, report, 8), -1);
    EXPECT_EQ(board.HostWrite(2, report, 8), -1);
    EXPECT_EQ(board.OutputReportCount(0), 0u);
}


// The faults `ksv-board fault` sets: silent answers nothing, garbage answers
// with an id no class knows, none answers properly again.
TEST_F(BoardEmulatorTest, FaultsChangeEveryAnswerUntilCleared) {
    struct Case {
        const char* name;
        boardemu::BoardFault fault;
        int answerId;  // -1: no answer
    };
    const Case cases[] = {
        {"silent", boardemu::BoardFault::Silent, -1},
        {"garbage", boardemu::BoardFault::Garbage, 0x7E},
        {"none", boardemu::BoardFault::None, 0xFF},
    };
    // Each case checks the parse, the name, the stored fault and the reply to request 0xFF, all on
    // one board with the faults set in turn.
    for (const Case& c : cases) {
        boardemu::BoardFault parsed = boardemu::BoardFault::Silent;
        ASSERT_TRUE(boardemu::ParseBoardFault(c.name, parsed)) << c.name;
        EXPECT_EQ(parsed, c.fault) << c.name;
        EXPECT_STREQ(boardemu::BoardFaultName(c.fault), c.name);
        board.SetFault(c.fault);
        EXPECT_EQ(board.Fault(), c.fault) << c.name;
        Send(1, {0xFF});
        const Report reply = Next(5ms);
        if (c.answerId < 0) {
            EXPECT_TRUE(reply.empty()) << c.name;
        } else {
            ASSERT_EQ(reply.size(), 8u) << c.name;
            EXPECT_EQ(reply[0], c.answerId) << c.name;
        }
    }
    // A failed parse leaves the output value as it was.
    boardemu::BoardFault untouched = boardemu::BoardFault::Garbage;
    EXPECT_FALSE(boardemu::ParseBoardFault("loud", untouched));
    EXPECT_EQ(untouched, boardemu::BoardFault::Garbage);
}

// After one I2C reply the board turns itself Silent. Clearing the fault brings 0x41, 0x02 back, so
// the unanswered read did not move the read position.
TEST_F(BoardEmulatorTest, BoardStallsAfterTheGivenNumberOfIicReplies) {
    ASSERT_EQ(Send(1, {0x01, 0x01}), 8);
    board.StallAfterIicReplies(1);
    Send(1, {0x02, 0x82, 0xA0, 0x80});
    EXPECT_EQ(Next()[0], 0x02);
    Send(1, {0x03, 0x02, 0xA1});
    EXPECT_TRUE(Next(5ms).empty());
    EXPECT_EQ(board.Fault(), boardemu::BoardFault::Silent);
    board.SetFault(boardemu::BoardFault::None);
    Send(1, {0x03, 0x02, 0xA1});
    EXPECT_EQ(Next(), (Report{0x03, 0, 0x41, 0x02, 0, 0, 0, 0}));
}

}  // namespace
