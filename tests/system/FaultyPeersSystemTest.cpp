// The program beside peers that misbehave: a board that answers nothing (from
// the start, or once it is in use) next to a healthy one, and a simulator that
// is restarted under the program. Real processes throughout: ksv-board,
// ksv-sim and kestrova --headless.
#include "SwitchRoadProcesses.h"

#include <csignal>
#include <cstdio>
#include <set>
#include <sstream>

#include <sys/wait.h>

namespace {

using namespace roadtest;
using Clock = std::chrono::steady_clock;

constexpr const char* kHealthy = "0A1B2C3D";
constexpr const char* kSilent = "5EA7BE17";
constexpr std::uint32_t kPressOffset = 0x0BC0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Switch 1 sets a byte, switch 2 a variable that lights LED 5.
std::string HealthyModule(const std::string& serial) {
    return Module(serial, "Overhead",
                  Port(serial, 1, "Set byte", OffsetAction(1, "setvalue", kPressOffset, 7) +
                                                  OffsetAction(0, "setvalue", kPressOffset, 0)) +
                      Port(serial, 2, "Lamp switch",
                           VariableAction(1, "Lamp", "set", "1") + VariableAction(0, "Lamp", "set", "0")) +
                      Led(serial, 5, "Lamp", VariableOutputAction("Lamp", "eq", "1")));
}

class FaultyPeers : public SwitchRoad {
protected:
    // SIGTERM, then up to `limit` for the program to end; the time it took,
    // or a time beyond the limit when it had to be killed.
    Clock::duration Terminate(std::chrono::seconds limit) {
        const auto start = Clock::now();
        ::kill(program->Pid(), SIGTERM);
        const int status = program->Wait(limit);
        const auto took = Clock::now() - start;
        if (status == -1) {
            program->Kill(SIGKILL);
            return took + limit;
        }
        EXPECT_EQ(status, 0);
        return took;
    }

    // The healthy board's switch reaches the simulator and its LED follows a variable.
    void HealthyBoardWorks() {
        Switch("press", kHealthy, 1);
        EXPECT_EQ(WaitForByte(kPressOffset, "7"), "7");
        Switch("release", kHealthy, 1);
        EXPECT_EQ(WaitForByte(kPressOffset, "0"), "0");
        Switch("press", kHealthy, 2);
        std::string state;
        EXPECT_TRUE(WaitUntil([&] { return LitLeds(state = BoardState(kHealthy)) == std::set<int>{5}; })) << state;
        Switch("release", kHealthy, 2);
        EXPECT_TRUE(WaitUntil([&] { return LitLeds(state = BoardState(kHealthy)).empty(); })) << state;
    }
};

// A board that takes every request and answers nothing is left out; the other
// board is fully usable, and the program still ends promptly.
TEST_F(FaultyPeers, ASilentBoardFromTheStartLeavesTheOtherBoardWorking) {
    ServeBoards({std::string("4102:") + kHealthy, std::string("4102:") + kSilent});
    RunTool({Bin("ksv-board"), "fault", kSilent, "silent"});
    EXPECT_NE(BoardState(kSilent).find("\"fault\":\"silent\""), std::string::npos);
    WriteConfiguration(Configuration(HealthyModule(kHealthy)));

    const auto start = Clock::now();
    StartProgram();
    const auto started = Clock::now() - start;
    std::printf("[ figures  ] start-up with one silent board: %.2f s\n", Seconds(started));
    EXPECT_LT(started, 15s);
    HealthyBoardWorks();

    const auto took = Terminate(5s);
    std::printf("[ figures  ] SIGTERM to exit with one silent board: %.2f s\n", Seconds(took));
    EXPECT_LT(took, 5s);
}

// A bound board that goes silent (or answers garbage) while the program runs
// holds back neither the other board nor the shutdown.
TEST_F(FaultyPeers, ABoardThatFailsWhileInUseHoldsBackNothing) {
    for (const char* fault : {"silent", "garbage"}) {
        SCOPED_TRACE(fault);
        ServeBoards({std::string("4102:") + kHealthy, std::string("4102:") + kSilent});
        WriteConfiguration(Configuration(HealthyModule(kHealthy) + HealthyModule(kSilent)));
        StartProgram();
        RunTool({Bin("ksv-board"), "fault", kSilent, fault});
        Switch("press", kSilent, 2);  // lost: the board sends nothing usable
        HealthyBoardWorks();

        const auto took = Terminate(5s);
        std::printf("[ figures  ] SIGTERM to exit with a board gone %s in use: %.2f s\n", fault, Seconds(took));
        EXPECT_LT(took, 5s);
        program.reset();
        boardServer.reset();
        lines.clear();
    }
}

// ksv-sim is killed and started again under the running program: the very
// first press afterwards arrives, and a press while it is away is reported.
TEST_F(FaultyPeers, TheFirstPressAfterTheSimulatorRestartsArrives) {
    ServeBoards({std::string("4102:") + kHealthy});
    WriteConfiguration(Configuration(Module(
        kHealthy, "Overhead",
        Port(kHealthy, 1, "Count", OffsetAction(1, "inc", kPressOffset, 1)) +
            Port(kHealthy, 3, "Toggle", OffsetAction(1, "togglebit", kPressOffset + 1, 0)))));
    StartProgram();
    Switch("press", kHealthy, 1);
    ASSERT_EQ(WaitForByte(kPressOffset, "1"), "1");
    Switch("release", kHealthy, 1);

    sim.Kill();
    ASSERT_TRUE(sim.Start());
    sim.Set(kPressOffset, "Byte", "40");
    Switch("press", kHealthy, 1);
    EXPECT_EQ(WaitForByte(kPressOffset, "41"), "41") << "the first press after the restart was lost";
    Switch("press", kHealthy, 3);
    EXPECT_EQ(WaitForByte(kPressOffset + 1, "1"), "1");

    // Away for good: the press cannot arrive, and the status line says so.
    sim.Kill();
    Switch("release", kHealthy, 1);
    Switch("press", kHealthy, 1);
    EXPECT_TRUE(WaitForLine("[5] FSUIPC action on offset 0x0BC0 failed: Cannot link to FSUIPC or WideClient", 10s))
        << Lines();
    EXPECT_LT(Terminate(5s), 5s);
}

}  // namespace
