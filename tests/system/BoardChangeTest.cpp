// Boards coming and going under a running kestrova --headless: the boards
// still there keep running, a switch held through a replug is acted on once,
// and the program ends promptly on
// SIGTERM however many boards it holds and whatever its actions wait for.
#include "SwitchRoadProcesses.h"

#include <algorithm>
#include <csignal>

namespace {

using namespace roadtest;

constexpr const char* kPanel = "0A1B2C3D";

// "B0000001" … : the serials of a big cockpit.
std::vector<std::string> CockpitSerials(int boards) {
    std::vector<std::string> serials;
    for (int b = 1; b <= boards; ++b) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "B%07d", b);
        serials.push_back(serial);
    }
    return serials;
}

class BoardChangeTest : public SwitchRoad {
protected:
    // Counts the status lines equal to `line` read so far.
    std::size_t Seen(const std::string& line) const {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // Reads status lines until none arrives for `quiet`.
    void ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto next = program->ReadLine(quiet);
            if (!next) return;
            lines.push_back(*next);
        }
    }

    // Sends SIGTERM; true when the program ended by itself within `limit`.
    bool EndsOnSigterm(std::chrono::milliseconds limit) {
        ::kill(program->Pid(), SIGTERM);
        return program->Wait(limit) == 0;
    }
};

TEST_F(BoardChangeTest, ASwitchHeldThroughAReplugActsOnce) {
    constexpr std::uint32_t kCounter = 0x0BD0;
    ServeBoards({std::string("4103:") + kPanel});
    WriteConfiguration(Configuration(Module(kPanel, "Overhead", Port(kPanel, 1, "Counter", OffsetAction(1, "inc", kCounter, 1)))));
    sim.Set(kCounter, "Byte", "0");
    StartProgram();

    Switch("press", kPanel, 1);
    ASSERT_EQ(WaitForByte(kCounter, "1"), "1") << Lines();

    // Pulled and plugged back at once while the switch stays closed.
    RunTool({Bin("ksv-board"), "unplug", kPanel});
    RunTool({Bin("ksv-board"), "plug", kPanel});
    ASSERT_TRUE(WaitForLine("[2] Interfaces loaded.")) << Lines();
    ReadUntilQuiet(2s);
    // At most the one report a freshly bound board gives of a closed switch.
    const std::string counted = sim.Get(kCounter, "Byte");
    EXPECT_TRUE(counted == "1" || counted == "2") << counted << "\n" << Lines();

    // The switch works as before afterwards.
    Switch("release", kPanel, 1);
    Switch("press", kPanel, 1);
    EXPECT_EQ(WaitForByte(kCounter, std::to_string(std::stoi(counted) + 1)), std::to_string(std::stoi(counted) + 1));
}

// Pulling one board of several: the others stay bound and running (not loaded
// again), a press on one of them right after the pull arrives, and the board
// plugged back is loaded alone.
TEST_F(BoardChangeTest, APulledBoardLeavesTheOthersRunningAndOnlyItComesBack) {
    constexpr std::uint32_t kCounter = 0x0BD2;
    const auto serials = CockpitSerials(8);
    const std::string& pulled = serials[0];
    const std::string& pressed = serials[1];
    std::vector<std::string> served;
    std::string modules;
    for (const auto& serial : serials) {
        served.push_back("4103:" + serial);
        modules += Module(serial, "Panel " + serial,
                          serial == pressed ? Port(serial, 1, "Counter", OffsetAction(1, "inc", kCounter, 1)) : "");
    }
    ServeBoards(served);
    WriteConfiguration(Configuration(modules));
    sim.Set(kCounter, "Byte", "0");
    StartProgram();
    Switch("press", pressed, 1);
    ASSERT_EQ(WaitForByte(kCounter, "1"), "1") << Lines();
    Switch("release", pressed, 1);

    std::size_t before = lines.size();
    RunTool({Bin("ksv-board"), "unplug", pulled});
    Switch("press", pressed, 1);
    EXPECT_EQ(WaitForByte(kCounter, "2"), "2") << "a press while the change is looked at";
    Switch("release", pressed, 1);
    ASSERT_TRUE(WaitForLine("[2] Interfaces loaded.")) << Lines();
    ReadUntilQuiet(1s);
    auto loadedSince = [&](std::size_t from) {
        std::vector<std::string> loaded;
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].rfind("[2] Kestrova - Loading ", 0) == 0) loaded.push_back(lines[i]);
        }
        return loaded;
    };
    EXPECT_TRUE(loadedSince(before).empty()) << Lines();
    EXPECT_NE(BoardState(pressed).find("\"leds_enabled\":true"), std::string::npos);

    before = lines.size();
    RunTool({Bin("ksv-board"), "plug", pulled});
    ASSERT_TRUE(WaitForLine("[2] Interfaces loaded.")) << Lines();
    ReadUntilQuiet(1s);
    EXPECT_EQ(loadedSince(before), std::vector<std::string> {"[2] Kestrova - Loading Panel " + pulled + "..."}) << Lines();
    EXPECT_NE(BoardState(pulled).find("\"leds_enabled\":true"), std::string::npos);
    Switch("press", pressed, 1);
    EXPECT_EQ(WaitForByte(kCounter, "3"), "3");
}

// What the program is busy with when SIGTERM arrives.
struct EndingCase {
    const char* name;
    int boards;
    bool silentSimulator;   // ksv-sim stops answering before the press
    std::string actions;    // of switch 1 of the first board
};

class SigtermEnds : public BoardChangeTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(SigtermEnds, TheProgramEndsPromptly) {
    constexpr std::uint32_t kOffset = 0x0BD1;
    const EndingCase& c = GetParam();
    const auto serials = CockpitSerials(c.boards);
    std::vector<std::string> served;
    std::string modules;
    for (const auto& serial : serials) {
        served.push_back("4103:" + serial);
        modules += Module(serial, "Panel " + serial, serial == serials.front() ? Port(serial, 1, "Busy", c.actions) : "");
    }
    ServeBoards(served);
    WriteConfiguration(Configuration(modules));
    sim.Set(kOffset, "Byte", "0");
    StartProgram();

    if (c.silentSimulator) sim.Fault("no-reply");
    Switch("press", serials.front(), 1);
    if (!c.silentSimulator) {
        ASSERT_EQ(WaitForByte(kOffset, "1"), "1") << "the action has begun";
    }
    // Well below the ~23 s a teardown took; the figure itself is measured by a benchmark.
    EXPECT_TRUE(EndsOnSigterm(10s)) << Lines();
}

INSTANTIATE_TEST_SUITE_P(
    Busy, SigtermEnds,
    ::testing::Values(EndingCase {"ThirtyTwoBoards", 32, false, OffsetAction(1, "setvalue", 0x0BD1, 1)},
                      EndingCase {"LongestPause", 2, false, OffsetAction(1, "setvaluezero", 0x0BD1, 1, 2147483647)},
                      EndingCase {"PauseWithThirtyTwoBoards", 32, false,
                                  OffsetAction(1, "setresetbit", 0x0BD1, 0, 2147483647)},
                      EndingCase {"SilentSimulator", 32, true, OffsetAction(1, "setvalue", 0x0BD1, 1)}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
