// The headless program against virtual boards and the simulator stand-in:
// loading, a board pulled while it runs, and the clean exit.
#include "SwitchRoadProcesses.h"

#include <signal.h>

#include <sstream>

namespace {

using namespace roadtest;

constexpr const char* kConfigured = "0A1B2C3D";
constexpr const char* kOther = "11223344";

std::size_t Count(const std::vector<std::string>& lines, std::size_t from, const std::string& prefix) {
    std::size_t count = 0;
    for (std::size_t i = from; i < lines.size(); ++i) count += lines[i].rfind(prefix, 0) == 0;
    return count;
}

// Whether a write to the text offset 0x3380 carried `text`.
bool HasTextLine(const std::string& log, const std::string& text) {
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("0x3380 ", 0) == 0 && line.find(text) != std::string::npos) return true;
    }
    return false;
}

using Startup = SwitchRoad;

TEST_F(Startup, LoadsTheConfiguredModuleRebuildsOnUnplugAndUnloadsOnExit) {
    ServeBoards({std::string("4103:") + kConfigured, std::string("4102:") + kOther});
    WriteConfiguration(Configuration(Module(
        kConfigured, "Overhead Panel",
        Port(kConfigured, 1, "Gear lever", OffsetAction(1, "setvalue", 3000, 1)) +
            Port(kConfigured, 2, "Flaps", OffsetAction(1, "setvalue", 3001, 1)))));
    StartProgram();

    EXPECT_EQ(Count(lines, 0, "[2] Kestrova - Loading "), 2u) << Lines();
    EXPECT_EQ(Count(lines, 0, "[2] Kestrova - Loading Overhead Panel..."), 1u) << Lines();

    const std::string state = BoardState(kConfigured);
    EXPECT_NE(state.find("\"switch_mode\":2"), std::string::npos) << state;
    EXPECT_NE(state.find("\"leds_enabled\":true"), std::string::npos) << state;

    const std::string loading = "text \"Kestrova - Loading Overhead Panel...\"";
    EXPECT_TRUE(WaitUntil([&] { return HasTextLine(sim.Control("log"), loading); })) << sim.Control("log");

    // The unconfigured board goes: the program rebuilds the module list, and
    // only that board is unloaded; the configured one runs on, not loaded again.
    const std::size_t before = lines.size();
    RunTool({Bin("ksv-board"), "unplug", kOther});
    ASSERT_TRUE(WaitForLine("[2] Controller change detected.  Refreshing module list.")) << Lines();
    ASSERT_TRUE(WaitForLine("[2] Interfaces loaded.")) << Lines();
    EXPECT_EQ(Count(lines, before, "[2] Kestrova - Loading "), 0u) << Lines();
    EXPECT_TRUE(HasTextLine(sim.Control("log"), "text \"Kestrova - Unloading KSV-HIO-64-128...\"")) << sim.Control("log");
    EXPECT_FALSE(HasTextLine(sim.Control("log"), "text \"Kestrova - Unloading Overhead Panel...\""))
        << sim.Control("log");
    EXPECT_NE(BoardState(kConfigured).find("\"leds_enabled\":true"), std::string::npos);

    const int status = program->Kill(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string after = BoardState(kConfigured);
    EXPECT_NE(after.find("\"leds_enabled\":false"), std::string::npos) << after;
    EXPECT_NE(after.find("\"switch_mode\":0"), std::string::npos) << after;
}

// A configuration the program cannot use as it is: the board still loads under
// the name it gets, the program ends cleanly and the user's text is kept.
struct BadConfiguration {
    const char* name;
    std::string text;
    std::string loading;  // the status line of the board's module
};

void PrintTo(const BadConfiguration& c, std::ostream* out) { *out << c.name; }

class BadConfigurationTest : public SwitchRoad, public ::testing::WithParamInterface<BadConfiguration> {};

TEST_P(BadConfigurationTest, IsKeptAndNeverStopsTheProgram) {
    const BadConfiguration& c = GetParam();
    ServeBoards({std::string("4103:") + kConfigured});
    WriteConfiguration(c.text);
    StartProgram();
    EXPECT_EQ(Count(lines, 0, "[2] Kestrova - Loading "), 1u) << Lines();
    EXPECT_EQ(Count(lines, 0, c.loading), 1u) << Lines();

    const int status = program->Kill(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Whatever the program did with it, the user's text is still in the data folder.
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(folders.Data())) {
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kept = kept || text == c.text;
    }
    EXPECT_TRUE(kept);
}

const std::string kDefaultLoading = "[2] Kestrova - Loading KSV-HIO-128-256...";

INSTANTIATE_TEST_SUITE_P(
    Files, BadConfigurationTest,
    ::testing::Values(
        BadConfiguration {"Unparsable", "<veltranelimited><kestrova><config><module serial=\"0A1B", kDefaultLoading},
        BadConfiguration {"WrongRoot",
                          "<other><kestrova><config><module serial=\"0A1B2C3D\" displayname=\"Wrong root\"><items/>"
                          "</module></config></kestrova></other>",
                          kDefaultLoading},
        // A stored serial written to widen a look-up to every module must not name this board.
        BadConfiguration {"QuerySerial",
                          Configuration(Module("x\" or \"1\"=\"1", "Hijacked", "") +
                                        Module("y' or '1'='1", "Hijacked too", "")),
                          kDefaultLoading},
        BadConfiguration {"WildNumbers",
                          Configuration(Module(kConfigured, "Wild",
                                               "<item key=\"0A1B2C3D01000000\" flags=\"99999999999\"><actions>"
                                               "<action type=\"-7\" direction=\"12\"><data offset=\"-1\" "
                                               "offsettype=\"400\" data=\"abc\"/></action>"
                                               "<action type=\"7\" direction=\"1\"/></actions></item>"
                                               "<item key=\"0A1B2C3D01\"/><item/>")),
                          "[2] Kestrova - Loading Wild..."}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
