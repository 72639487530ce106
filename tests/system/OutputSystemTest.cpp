// Outputs end to end: offsets changed with `ksv-sim set` reach the LEDs and
// digits of a board served by `ksv-board`, read back with `ksv-board state`.
#include "TestSupport.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"
#include "common/UserPrompts.h"
#include "device/KestrovaController.h"
#include "device/KestrovaControllers.h"
#include "fsuipc/OffsetType.h"
#include "output/OutputPortType.h"
#include "output/OutputWorker.h"
#include "output/tests/OutputWorkerFakes.h"
#include "tracker/ActionRecord.h"
#include "tracker/ConfigFile.h"
#include "tracker/ItemMap.h"
#include "tracker/TreeKey.h"
#include "tracker/VariableStore.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using outputtest::OffsetAction;
using testsupport::ChildProcess;
using tracker::ActionRecord;
using tracker::TreeItemData;

// The serial of the board that SetUp serves as product 4102; every port key and every ksv-board
// command below uses it.
constexpr const char* kSerial = "0A1B2C3D";
constexpr std::uint32_t kGearOffset = 0x0BE8;
constexpr std::uint32_t kWarningOffset = 0x0BEC;
constexpr std::uint32_t kAltitudeOffset = 0x0570;

std::string Tool(const std::string& name) { return (testsupport::BinDir() / name).string(); }

// Runs a tool to its end; its output, or a test failure when it failed.
std::string Run(const std::vector<std::string>& argv) {
    ChildProcess tool(argv);
    std::string output;
    while (auto line = tool.ReadLine(10s)) output += *line + "\n";
    EXPECT_EQ(tool.Wait(10s), 0) << argv[1] << ": " << output;
    return output;
}

void SimSet(std::uint32_t offset, const std::string& type, const std::string& value) {
    char text[16];
    // Formats the offset as the tools take it, at least four upper-case hex digits; 0x0BE8 (3048)
    // becomes "0x0BE8", and 16 bytes hold even an eight-digit offset.
    std::snprintf(text, sizeof text, "0x%04X", offset);
    Run({Tool("ksv-sim"), "set", text, type, value});
}

// The LEDs `ksv-board state --json` lists as lit.
std::set<int> LitLeds() {
    // Takes the text after "lit_leds":[ (12 characters) up to the next ']' and splits it on
    // commas; "lit_leds":[12,200] gives {12, 200}. Skipping empty pieces makes an empty list "[]"
    // give an empty set, and when the key is missing the set is empty too.
    const std::string json = Run({Tool("ksv-board"), "state", kSerial, "--json"});
    std::set<int> lit;
    const auto start = json.find("\"lit_leds\":[");
    if (start == std::string::npos) return lit;
    std::istringstream list(json.substr(start + 12, json.find(']', start) - start - 12));
    for (std::string number; std::getline(list, number, ',');) {
        if (!number.empty()) lit.insert(std::stoi(number));
    }
    return lit;
}

// The "digits FIRST-LAST: TEXT" line of `ksv-board state` for the digits
// from column 9 (8 counted from 0); empty when they are dark.
std::string Digits() {
    std::istringstream state(Run({Tool("ksv-board"), "state", kSerial}));
    for (std::string line; std::getline(state, line);) {
        // substr(7) drops the "digits " prefix, so "digits 8-11: 1234" becomes "8-11: 1234"; the
        // added newline is part of every string the tests compare it with.
        if (line.rfind("digits 8-", 0) == 0) return line.substr(7) + "\n";
    }
    return {};
}

// Polls every 50 ms and checks one last time after the deadline, so a condition that turns true
// right at the end still counts.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

bool IsLit(int led) { return LitLeds().count(led) != 0; }

// The config key is built from the serial, the key class for LED ports and the LED number, and
// that same number is stored as the LED segment property.
TreeItemData LedPort(int led, std::uint32_t flags, std::vector<ActionRecord> actions) {
    TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = output::kPortLed;
    port.szModuleSerialNumber = kSerial;
    port.szConfigKey = tracker::MakeTreeKey(kSerial, tracker::KeyClassForPortType(output::kPortLed), led, 0);
    port.strItemDisplayName = "LED " + std::to_string(led);
    port.portProperties[tracker::kPropLedSegment] = led;
    port.dwFlags = flags;
    port.actions = std::move(actions);
    port.bModified = true;
    return port;
}

class Processes : public ::testing::Test {
protected:
    // The simulator is started first, then the board; board lines are read, each within 20 s,
    // until "ready", and a missing line fails the setup.
    void SetUp() override {
        sim = StartSim();
        board = std::make_unique<ChildProcess>(std::vector<std::string>{Tool("ksv-board"), "serve", std::string("4102:") + kSerial});
        for (;;) {
            auto line = board->ReadLine(20s);
            ASSERT_TRUE(line) << "ksv-board serve did not get ready";
            if (*line == "ready") break;
        }
    }
    // Kept as a separate static function so the reconnect test can start a fresh simulator after
    // killing the first. EXPECT is used here because gtest's ASSERT cannot be used in a function
    // that returns a value.
    static std::unique_ptr<ChildProcess> StartSim() {
        auto process = std::make_unique<ChildProcess>(std::vector<std::string>{Tool("ksv-sim"), "serve", "--exit-with-parent"});
        auto line = process->ReadLine(10s);
        EXPECT_TRUE(line && line->rfind("ksv-sim: serving", 0) == 0) << "ksv-sim did not start";
        return process;
    }

    testsupport::IsolatedFolders folders;
    std::unique_ptr<ChildProcess> sim;
    std::unique_ptr<ChildProcess> board;
};

// Answers every message box with Ok, so saving the configuration never waits on a user.
class NoPrompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::Ok; }
};

// The whole program: configured LEDs follow the offsets, a flashing one
// blinks, and after the simulator was gone and is back the outputs follow again.
TEST_F(Processes, TheHeadlessProgramDrivesLedsFromOffsetsAndReconnects) {
    common::CSettings settings;
    settings.SetInt("fsuipcreadinterval", 100, "");
    settings.SetInt("loggingenabled", 1, "");
    const auto configPath = folders.Data() / "Kestrova.xml";
    ASSERT_TRUE(common::SaveSettingsToFile(settings, configPath, nullptr));
    // LED 12 is lit while the gear offset holds 1; LED 13 follows the warning offset the same way
    // but carries the fast-flash flag.
    TreeItemData gear = LedPort(12, 0, {OffsetAction(kGearOffset, "valueon", 1)});
    TreeItemData warning = LedPort(13, tracker::kFlagFlashFast, {OffsetAction(kWarningOffset, "valueon", 1)});
    NoPrompts prompts;
    common::CLog log;
    log.SetFileName(folders.Data() / "test.log");
    ASSERT_TRUE(tracker::SaveConfiguration(configPath, {&gear, &warning}, prompts, log));

    ChildProcess program({Tool("kestrova"), "--headless"});
    bool loaded = false;
    // Each read waits up to 30 s; the loop ends when that status line arrives or when no more
    // lines come.
    while (auto line = program.ReadLine(30s)) {
        if (*line == "[2] Interfaces loaded.") {
            loaded = true;
            break;
        }
    }
    ASSERT_TRUE(loaded) << "the program did not open the board";

    EXPECT_FALSE(IsLit(12));
    SimSet(kGearOffset, "LongInt", "1");
    EXPECT_TRUE(Eventually([] { return IsLit(12); }));
    SimSet(kGearOffset, "LongInt", "0");
    EXPECT_TRUE(Eventually([] { return !IsLit(12); }));

    SimSet(kWarningOffset, "LongInt", "1");
    EXPECT_TRUE(Eventually([] { return IsLit(13); }));
    // The two checks after lighting show the blinking: the flashing LED goes dark and then lights
    // again, each within 10 s.
    EXPECT_TRUE(Eventually([] { return !IsLit(13); })) << "a flashing LED goes off again";
    EXPECT_TRUE(Eventually([] { return IsLit(13); })) << "and on again";
    SimSet(kWarningOffset, "LongInt", "0");

    // SIGKILL ends the simulator without a clean shutdown. After a 500 ms pause a new one starts,
    // and the gear offset is set at once so that the value is already there when the program
    // reconnects.
    sim->Kill(SIGKILL);
    std::this_thread::sleep_for(500ms);
    sim = StartSim();
    SimSet(kGearOffset, "LongInt", "1");
    bool reconnected = false;
    while (auto line = program.ReadLine(20s)) {
        if (*line == "[2] FSUIPC reconnected") {
            reconnected = true;
            break;
        }
    }
    EXPECT_TRUE(reconnected);
    EXPECT_TRUE(Eventually([] { return IsLit(12); })) << "the outputs follow again";

    const int status = program.Kill(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The worker comes after the links to the simulator and before the
    // trackers, and goes before anything else.
    std::ifstream in(folders.Data() / "Kestrova.log");
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = [&](const std::string& text) { return all.find(text); };
    ASSERT_NE(at("Creating output worker"), std::string::npos) << all;
    EXPECT_LT(at("Creating FSUIPC writer"), at("Creating output worker"));
    EXPECT_LT(at("Creating output worker"), at("Processing controller 01"));
    // The first cleanup after the opening is the one at exit, with the worker.
    const auto cleanup = all.find("Cleanup data\n", all.find("Opening controllers - finished"));
    ASSERT_NE(cleanup, std::string::npos) << all;
    EXPECT_LT(all.find("Deleting output worker", cleanup), all.find("Deleting trackers", cleanup));
}

// The worker itself against the two processes, for what the boards' own
// descriptions do not offer: a 7-segment display, and identify.
TEST_F(Processes, ADisplayShowsTheOffsetAndIdentifyBlinksAndShowsEights) {
    device::CKestrovaControllers controllers;
    ASSERT_TRUE(controllers.OpenAll());
    outputtest::FakeWorkerHost host;
    // SetUp serves a single board, so the first controller in the map is that board.
    device::CKestrovaController* controller = controllers.Controllers().begin()->second.get();
    host.controllers[kSerial] = controller;
    ASSERT_TRUE(controller->EnableLeds(true));
    host.settings.SetInt("fsuipcreadinterval", 50, "");

    TreeItemData display;
    display.enumTreeItemType = tracker::kItemPort;
    display.nType = output::kPortSevenSegment;
    display.szModuleSerialNumber = kSerial;
    // Key class 3 at position 9, with a width of 4 and zero padding from segment 9, so the value 7
    // shows as 0007 on digits 8-11 when counted from 0.
    display.szConfigKey = tracker::MakeTreeKey(kSerial, 3, 9, 0);
    display.portProperties = {{tracker::kPropStartSegment, 9}, {tracker::kPropWidth, 4}, {tracker::kPropZeroPad, 1}};
    display.actions = {OffsetAction(kAltitudeOffset, "valuedata")};
    host.items.Put(display.szConfigKey, display);
    // LED 200 has no actions; it is there only to be identified.
    const TreeItemData lamp = LedPort(200, 0, {});
    host.items.Put(lamp.szConfigKey, lamp);
    SimSet(kAltitudeOffset, "LongInt", "7");

    // The worker is created only after the items and the offset are in place, and it reads them
    // through the fake host, with a 50 ms read interval.
    auto worker = std::make_unique<output::COutputWorker>(host);
    EXPECT_TRUE(Eventually([] { return Digits() == "8-11: 0007\n"; })) << Digits();
    SimSet(kAltitudeOffset, "LongInt", "1234");
    EXPECT_TRUE(Eventually([] { return Digits() == "8-11: 1234\n"; })) << Digits();

    // While both ports are identified, the display shows 8.8.8.8. and LED 200 is lit; then both go
    // dark together, which is the blink.
    worker->AddIdentify(display);
    worker->AddIdentify(lamp);
    EXPECT_TRUE(Eventually([] { return Digits() == "8-11: 8.8.8.8.\n" && IsLit(200); })) << Digits();
    EXPECT_TRUE(Eventually([] { return Digits().empty() && !IsLit(200); })) << Digits();
    worker->RemoveIdentify(lamp, true);
    worker->RemoveIdentify(display, true);
    EXPECT_TRUE(Eventually([] { return Digits() == "8-11: 1234\n"; })) << "the value comes back: " << Digits();
    EXPECT_FALSE(IsLit(200));
    // The worker is destroyed before the controllers are closed, because the host holds a raw
    // pointer to the controller.
    worker.reset();
    controllers.CloseAll();
}

}  // namespace
