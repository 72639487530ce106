// The switch dispatch of a module tracker: from the switch callback to the
// port's actions, against a fake frame, an emulated board and ksv-sim.
#include "TrackerBoardTest.h"

#include "tracker/ConfigFile.h"
#include "tracker/SwitchKey.h"
#include "tracker/TreeKey.h"

#include "KsvSim.h"
#include "fsuipc/FSUIPCWriter.h"
#include "fsuipc/OffsetType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tracker::ActionRecord;
using tracker::CKestrovaModuleTracker;
using tracker::TreeItemData;

// The serial of the emulated board; every port key and switch report in these tests is built from
// it.
constexpr const char* kSerial = "0A1B2C3D";
// The one byte-sized offset that every offset action here writes, so ksv-sim's write log at it
// shows each step in turn.
constexpr std::uint32_t kOffset = 0x0BC0;

// Builds a variable action for one direction. As the tests below use them, 1 is the press side and
// 0 the release side.
ActionRecord Variable(int direction, const std::string& name, const std::string& operation, const std::string& value) {
    ActionRecord action;
    action.nType = tracker::kActionVariableInput;
    action.nDirection = direction;
    action.strVariable = name;
    action.strVariableOperation = operation;
    action.strValue = value;
    return action;
}

// Builds a one-byte offset action; nMin and nMax are both -1 for every action built here, and
// `sleep` defaults to no pause.
ActionRecord Offset(int direction, const std::string& operation, int data, int sleep = 0) {
    ActionRecord action;
    action.nType = tracker::kActionFsuipcInput;
    action.nDirection = direction;
    action.strOffsetName = "Test offset";
    action.nOffset = kOffset;
    action.nOffsetType = fsuipc::OffsetByte;
    action.strOffsetOperation = operation;
    action.nData = data;
    action.nSleep = sleep;
    action.nMin = -1;
    action.nMax = -1;
    return action;
}

// The tree key of switch port `configKey` ("%02d%02d" of row and column) of the board.
std::string SwitchKey(int configKey) { return tracker::MakeTreeKey(kSerial, 1, configKey, 0); }

class DispatchTest : public trackertest::TrackerBoardTest {
protected:
    void SetUp() override {
        host.log.Enable(true);
        ASSERT_NO_FATAL_FAILURE(Open(boardemu::BoardProduct::P4103));
        // The tracker is made only after the board is open, on the test's host and the opened
        // controller.
        tracker = std::make_unique<CKestrovaModuleTracker>(host, controller.get(), 1);
    }

    // A port of switch `configKey` with these actions, in the item map.
    std::string AddPort(int configKey, std::vector<ActionRecord> actions, std::uint32_t flags = 0) {
        TreeItemData port;
        port.szModuleSerialNumber = kSerial;
        port.szConfigKey = SwitchKey(configKey);
        port.enumTreeItemType = tracker::kItemPort;
        port.nType = 5;
        port.dwFlags = flags;
        port.actions = std::move(actions);
        // Ports are stored in the host's item map under the same tree key the tracker derives from
        // a switch report.
        host.items.Put(port.szConfigKey, port);
        return port.szConfigKey;
    }

    // Connects the fake frame's FSUIPC writer to a fresh ksv-sim.
    void ConnectSimulator() {
        sim = std::make_unique<fsuipc::test::KsvSim>();
        ASSERT_TRUE(sim->Running());
        writer = std::make_unique<fsuipc::CFSUIPCWriter>();
        ASSERT_TRUE(writer->IsConnected());
        // Setting host.writer is what routes the tracker's offset actions to ksv-sim.
        host.writer = writer.get();
    }

    std::string LogText() {
        return testsupport::ReadFile(folders.Data() / "Kestrova.log");
    }

    // SwitchCallback takes the serial, the switch number and the state, with 1 for pressed and 0
    // for released.
    int Press(int number) { return tracker->SwitchCallback(kSerial, number, 1); }
    int Release(int number) { return tracker->SwitchCallback(kSerial, number, 0); }

    std::unique_ptr<fsuipc::test::KsvSim> sim;
    std::unique_ptr<fsuipc::CFSUIPCWriter> writer;
};

struct SwitchCase {
    int number;
    int configKey;
};

// Names each parameter by its switch number in test output.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << "switch " << c.number; }

class SwitchMappingTest : public DispatchTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchMappingTest, ASwitchRunsTheActionsOfItsOwnPortOnly) {
    const SwitchCase& c = GetParam();
    EXPECT_EQ(tracker::SwitchConfigKey(c.number), c.configKey);
    // The configuration key holds row times 100 plus column, so `% 100` gives the column and `/
    // 100` the row. For example, switch 64 has key 707 (row 7, column 7), and switch 65 has key 8
    // (row 0, column 8).
    EXPECT_EQ(tracker::SwitchNumberAt(c.configKey % 100, c.configKey / 100), c.number) << "the way back";
    // Every switch has a port; only the pressed one may change its variable.
    for (int number = 1; number <= 128; ++number) {
        AddPort(tracker::SwitchConfigKey(number),
                {Variable(1, "Switch " + std::to_string(number), "set", std::to_string(number))});
    }
    // The pressed switch's port is replaced by one that sets only "Hit". A correct dispatch
    // therefore leaves exactly one variable, and any other port that ran would add its own "Switch
    // n".
    AddPort(c.configKey, {Variable(1, "Hit", "set", std::to_string(c.number))});
    EXPECT_EQ(Press(c.number), 1);
    EXPECT_EQ(host.variables.GetVariable("Hit"), c.number);
    EXPECT_EQ(host.variables.Names(), (std::vector<std::string> {"Hit"}));
}

// Switches 1 and 9 show that a row steps by eight switches, 64 and 65 show the step into columns 8
// to 15, and 72 and 128 sit in the last column.
INSTANTIATE_TEST_SUITE_P(Switches, SwitchMappingTest,
                         ::testing::Values(SwitchCase {1, 0}, SwitchCase {9, 100}, SwitchCase {64, 707},
                                           SwitchCase {65, 8}, SwitchCase {72, 15}, SwitchCase {128, 715}),
                         [](const auto& test) { return "Switch" + std::to_string(test.param.number); });

TEST_F(DispatchTest, ALatchingPortAlternatesOnPressesAndIgnoresReleases) {
    // kFlagVirtualToggle makes the port latch, so presses take turns between the direction-1 and
    // direction-0 actions. From 100 the presses give 101 (+1), 91 (-10), 92 (+1) and 82 (-10).
    AddPort(0, {Variable(1, "Lever", "increment", "1"), Variable(0, "Lever", "decrement", "10")},
            tracker::kFlagVirtualToggle);
    host.variables.SetVariable("Lever", 100);
    const int expected[] = {101, 91, 92, 82};
    for (int value : expected) {
        Press(1);
        EXPECT_EQ(host.variables.GetVariable("Lever"), value);
        Release(1);
        EXPECT_EQ(host.variables.GetVariable("Lever"), value) << "a release of a latching port does nothing";
    }
}

TEST_F(DispatchTest, AMomentaryPortRunsItsDirectionOnPressAndRelease) {
    AddPort(0, {Variable(1, "Lamp", "set", "1"), Variable(0, "Lamp", "set", "0")});
    Press(1);
    EXPECT_EQ(host.variables.GetVariable("Lamp"), 1);
    Release(1);
    EXPECT_EQ(host.variables.GetVariable("Lamp"), 0);
    Release(1);
    EXPECT_EQ(host.variables.GetVariable("Lamp"), 0);
}

TEST_F(DispatchTest, ActionsOfOneDirectionRunInListOrderPassingTheOthersOver) {
    ConnectSimulator();
    sim->Set(kOffset, "Byte", "0");
    ActionRecord output = Offset(tracker::kDirectionOutput, "setvalue", 77);
    output.nType = tracker::kActionFsuipcOutput;
    // Only direction-1 input actions run on press, in list order: set 5 writes 05, inc 1 makes 06,
    // and setbit 7 sets the top bit for 86. The release action and the output action are passed
    // over; the release then sets 9.
    AddPort(0, {Offset(1, "setvalue", 5), Offset(0, "setvalue", 9), output, Offset(1, "inc", 1),
                Offset(1, "setbit", 7)});
    Press(1);
    EXPECT_EQ(sim->Writes(kOffset), (std::vector<std::string> {"1 05", "1 06", "1 86"}));
    Release(1);
    EXPECT_EQ(sim->Get(kOffset, "Byte"), "9");
}

struct OperationCase {
    const char* name;
    const char* operation;
    std::vector<std::string> writes;  // what ksv-sim receives at the offset
};

void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.operation; }

class OperationTest : public DispatchTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(OperationTest, TheOperationTextSelectsTheWriterOperationExactly) {
    ConnectSimulator();
    // Starting from a stored 2 with data 3: inc gives 05; setvalue gives 03; setvaluezero gives 03
    // then 00; setresetbit gives 08 then 00 (bit 3); togglebit flips bit 3 of 2 into 0A. Operation
    // names match only in lower case, and "none" writes nothing.
    sim->Set(kOffset, "Byte", "2");
    AddPort(0, {Offset(1, GetParam().operation, 3)});
    Press(1);
    EXPECT_EQ(sim->Writes(kOffset), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, OperationTest,
    ::testing::Values(OperationCase {"Inc", "inc", {"1 05"}}, OperationCase {"OtherCase", "Inc", {}},
                      OperationCase {"Upper", "SETVALUE", {}}, OperationCase {"None", "none", {}},
                      OperationCase {"SetValue", "setvalue", {"1 03"}},
                      OperationCase {"SetValueZeroWithoutSleep", "setvaluezero", {"1 03", "1 00"}},
                      OperationCase {"SetResetBit", "setresetbit", {"1 08", "1 00"}},
                      OperationCase {"ToggleBit", "togglebit", {"1 0A"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DispatchTest, SetValueThenZeroWithSleepZeroDoesNotPause) {
    ConnectSimulator();
    // Sleep is 0 between the value write and the zero write; 42 appears as 2A.
    AddPort(0, {Offset(1, "setvaluezero", 42, 0)});
    const auto started = std::chrono::steady_clock::now();
    Press(1);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(sim->Writes(kOffset), (std::vector<std::string> {"1 2A", "1 00"}));
    // Two exchanges with a local server; a pause of any length would show.
    EXPECT_LT(took, 500ms);
}

TEST_F(DispatchTest, FsuipcActionsDoNothingWhileDisabled) {
    ConnectSimulator();
    // The fsuipcdisabled setting at 1 stops offset actions even with a connected writer.
    host.settings.SetInt("fsuipcdisabled", 1, "");
    AddPort(0, {Offset(1, "setvalue", 5)});
    Press(1);
    EXPECT_TRUE(sim->Writes(kOffset).empty());
}

TEST_F(DispatchTest, AResendFromASwitchRunsOnceAndEndsAtZero) {
    // The test only goes on if Bind on an empty configuration returns nonzero.
    ASSERT_NE(tracker->Bind(tracker::CConfigFile()), 0u);
    host.variables.InitSystemVariables();
    // Switch 5 maps to configuration key 4 (row 0, column 4); its port sets the resend variable to
    // 1.
    const std::string key = AddPort(4, {Variable(1, tracker::CVariableStore::kResendSwitchStates, "set", "1")});
    tracker->Enable();
    // The fake frame's resend asks the board itself, as the frame does.
    host.onResend = [this] { tracker->ResetSwitchState(); };

    // Turning on the switch of the emulated board goes through the board's own report path instead
    // of calling SwitchCallback directly.
    board->SetSwitch(5, true);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Waits up to five seconds until a resend has happened and the resend variable has gone back
    // to 0.
    while (std::chrono::steady_clock::now() < deadline &&
           (host.resends.load() == 0 || host.variables.GetVariable(tracker::CVariableStore::kResendSwitchStates) != 0)) {
        std::this_thread::sleep_for(5ms);
    }
    // Give a second resend, if one were started by the report coming back, the time to show.
    std::this_thread::sleep_for(200ms);
    // One resend and one status text show that the press started a resend and the report it caused
    // did not start a second one.
    EXPECT_EQ(host.resends.load(), 1);
    EXPECT_EQ(host.variables.GetVariable(tracker::CVariableStore::kResendSwitchStates), 0);
    std::lock_guard lock(host.mutex);
    EXPECT_EQ(std::count(host.statusTexts.begin(), host.statusTexts.end(), "[2] Resending switch states"), 1);
}

TEST_F(DispatchTest, TheLedTestVariableSwitchesTheFramesLedTest) {
    AddPort(0, {Variable(1, tracker::CVariableStore::kLedTest, "set", "1"),
                Variable(0, tracker::CVariableStore::kLedTest, "set", "0")});
    Press(1);
    Release(1);
    // The frame's LED test is switched on by the press and off by the release, recorded in call
    // order.
    EXPECT_EQ(host.ledTests, (std::vector<bool> {true, false}));
}

TEST_F(DispatchTest, AnInvalidVariableOperationIsCaughtPostedAndStopsNothing) {
    // "Set" with a capital S is not accepted as an operation, so the first action fails. The error
    // is posted as a status text and written to the log, and the second action still runs.
    AddPort(0, {Variable(1, tracker::CVariableStore::kLedTest, "Set", "1"), Variable(1, "After", "set", "3")});
    EXPECT_EQ(Press(1), 1);
    EXPECT_EQ(host.variables.GetVariable("After"), 3) << "the next action still runs";
    EXPECT_TRUE(host.ledTests.empty()) << "the system-variable step does not run";
    EXPECT_EQ(host.variables.GetVariable(tracker::CVariableStore::kLedTest), -1) << "nothing is stored";
    {
        std::lock_guard lock(host.mutex);
        EXPECT_EQ(host.statusTexts,
                  (std::vector<std::string> {"[5] Error caught in KeyMatrix_ProcessKeyChange_Internal - System - LED Test\n"}));
    }
    EXPECT_NE(LogText().find("Error caught in KeyMatrix_ProcessKeyChange_Internal - System - LED Test"),
              std::string::npos);
}

TEST_F(DispatchTest, AReportFromAnotherSerialIsLoggedAndIgnored) {
    AddPort(0, {Variable(1, "Lamp", "set", "1")});
    EXPECT_EQ(tracker->SwitchCallback("0a1b2c3d", 1, 1), 1) << "serials compare without case";
    EXPECT_EQ(host.variables.GetVariable("Lamp"), 1);
    host.variables.SetVariable("Lamp", 0);
    // A report from another serial still returns 1 but runs no action; the log names both the
    // expected serial and the reporting one.
    EXPECT_EQ(tracker->SwitchCallback("FFFF0000", 1, 1), 1);
    EXPECT_EQ(host.variables.GetVariable("Lamp"), 0);
    EXPECT_NE(LogText().find("Switch notification occured from the wrong interface! 0A1B2C3D/FFFF0000"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(tracker->SwitchCallback(kSerial, 0, 1), 0) << "the start call dispatches nothing";
    EXPECT_EQ(host.variables.GetVariable("Lamp"), 0);
}

TEST_F(DispatchTest, ASwitchWithoutPortAndInputLocate) {
    const std::string key = AddPort(0, {});
    tracker->SetInputLocate(true);
    EXPECT_EQ(Press(2), 1) << "a switch of no port does nothing";
    // With input locate on, the release and press of switch 1 together report the port's key to
    // the host once.
    Release(1);
    Press(1);
    std::lock_guard lock(host.mutex);
    EXPECT_EQ(host.located, (std::vector<std::string> {key}));
}

}  // namespace
