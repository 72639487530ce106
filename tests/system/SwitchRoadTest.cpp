// The road of a switch press through the real programs: ksv-board presses a
// switch, kestrova --headless runs the port's actions, ksv-sim and the board
// show what arrived.
#include "SwitchRoadProcesses.h"

#include <set>
#include <sstream>

// Xlib's macros after everything else.
#include "X11TestWindow.h"
#include "XvfbServer.h"

#include <X11/keysym.h>

namespace {

using namespace roadtest;

constexpr const char* kPanel = "0A1B2C3D";
constexpr const char* kSecond = "5EA7BE17";

// One FSUIPC operation on its own byte: the value after the press and after
// the release, and the writes the simulator receives for the press.
struct OffsetCase {
    const char* name;
    int number;  // the switch
    std::uint32_t offset;
    const char* initial;
    std::string actions;
    const char* afterPress;
    // These are log entries with the offset prefix removed. The byte appears in hex, so a value of
    // 12 shows as "1 0C".
    std::vector<std::string> pressWrites;
    const char* afterRelease;
};

std::vector<OffsetCase> OffsetCases() {
    // Tracing each case: 10 + 2 = 12, then 12 - 5 = 7. setbit 2 on 1 gives 5, and resetbit 0 on 5
    // gives 4. togglebit 1 turns 3 into 1 and back into 3. setresetbit 3 writes 8 then 0, and
    // setvaluezero writes 9 then 0, which is why those two cases expect two press writes.
    return {
        {"inc then dec", 1, 0x0BC0, "10", OffsetAction(1, "inc", 0x0BC0, 2) + OffsetAction(0, "dec", 0x0BC0, 5), "12",
         {"1 0C"}, "7"},
        {"set on press and release", 2, 0x0BC1, "0",
         OffsetAction(1, "setvalue", 0x0BC1, 7) + OffsetAction(0, "setvalue", 0x0BC1, 3), "7", {"1 07"}, "3"},
        {"set then zero", 3, 0x0BC2, "0", OffsetAction(1, "setvaluezero", 0x0BC2, 9, 0), "0", {"1 09", "1 00"}, "0"},
        {"bit set and clear", 4, 0x0BC3, "1",
         OffsetAction(1, "setbit", 0x0BC3, 2) + OffsetAction(0, "resetbit", 0x0BC3, 0), "5", {"1 05"}, "4"},
        {"bit toggle", 5, 0x0BC4, "3", OffsetAction(1, "togglebit", 0x0BC4, 1) + OffsetAction(0, "togglebit", 0x0BC4, 1),
         "1", {"1 01"}, "3"},
        {"bit set then reset", 6, 0x0BC5, "0", OffsetAction(1, "setresetbit", 0x0BC5, 3, 0), "0", {"1 08", "1 00"},
         "0"},
    };
}

// The writes the simulator received at `offset`, without the offset.
std::vector<std::string> Writes(const std::string& log, std::uint32_t offset) {
    char prefix[16];
    // For offsets up to 0xFFFF the prefix is always seven characters, which substr(7) then drops.
    std::snprintf(prefix, sizeof prefix, "0x%04X ", offset);
    std::istringstream in(log);
    std::vector<std::string> writes;
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 matches only at the start of a line.
        if (line.rfind(prefix, 0) == 0) writes.push_back(line.substr(7));
    }
    return writes;
}

// A lit_leds list of the board's JSON state with every one of the 256 LEDs.
bool AllLedsLit(const std::string& state) {
    const auto at = state.find("\"lit_leds\":[");
    if (at == std::string::npos) return false;
    // The list is judged by starting with 1,2,3 and ending with 256, not by each item in between.
    return state.find("[1,2,3,", at) != std::string::npos && state.find(",256]", at) != std::string::npos;
}

// How many lines of `text` start with `prefix`.
std::size_t Count(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::size_t count = 0;
    // The bool from the comparison adds 1 for each matching line.
    for (std::string line; std::getline(in, line);) count += line.rfind(prefix, 0) == 0;
    return count;
}

// Only an exactly empty list matches; a state without lit_leds gives false.
bool NoLedLit(const std::string& state) { return state.find("\"lit_leds\":[]") != std::string::npos; }

class SwitchRoadTest : public SwitchRoad {
protected:
    static std::string Events() { return RunTool({Bin("ksv-sim"), "events"}); }

    void Start(const std::string& items, const std::string& secondItems = {}) {
        // Both boards are served as product 4103 in every test, so the second module is always
        // configured, with no items when none are given.
        ServeBoards({std::string("4103:") + kPanel, std::string("4103:") + kSecond});
        WriteConfiguration(Configuration(Module(kPanel, "Overhead Panel", items) +
                                         Module(kSecond, "Pedestal", secondItems)));
        StartProgram();
    }
};

TEST_F(SwitchRoadTest, OffsetOperationsReachTheSimulator) {
    std::string items;
    for (const auto& c : OffsetCases()) items += Port(kPanel, c.number, c.name, c.actions);
    Start(items);

    // Enabling the switches reports every open switch once: the release
    // actions of switches 2 and 5 run first.
    ASSERT_TRUE(WaitUntil([&] {
        // Waiting for these first writes before the loop keeps them from landing after sim.Set and
        // spoiling a case's initial value.
        const std::string log = sim.Control("log");
        return Writes(log, 0x0BC1).size() == 1 && Writes(log, 0x0BC4).size() == 1;
    })) << sim.Control("log");

    for (const auto& c : OffsetCases()) {
        SCOPED_TRACE(c.name);
        sim.Set(c.offset, "Byte", c.initial);
        // Writes already in the cumulative log are counted before the press, so only the press's
        // own writes are compared.
        const std::size_t before = Writes(sim.Control("log"), c.offset).size();
        Switch("press", kPanel, c.number);
        // The last write of the press tells that it has finished.
        std::vector<std::string> writes;
        EXPECT_TRUE(WaitUntil([&] {
            writes = Writes(sim.Control("log"), c.offset);
            writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(before));
            return writes.size() >= c.pressWrites.size();
        }, 5s));
        EXPECT_EQ(writes, c.pressWrites);
        EXPECT_EQ(sim.Get(c.offset, "Byte"), c.afterPress);
        Switch("release", kPanel, c.number);
        // WaitForByte retries for up to 5 s, because the program carries out the release after
        // Switch returns.
        EXPECT_EQ(WaitForByte(c.offset, c.afterRelease), c.afterRelease);
    }
}

TEST_F(SwitchRoadTest, AVirtualToggleAlternatesOnPresses) {
    constexpr std::uint32_t kOffset = 0x0BC6;
    // Port 13 carries flags 8. With its press action setting 1 and its release action setting 2,
    // three presses are expected to give 1, 2, 1, while each physical release changes nothing.
    Start(Port(kPanel, 13, "Latch", OffsetAction(1, "setvalue", kOffset, 1) + OffsetAction(0, "setvalue", kOffset, 2),
               8) +
          Port(kPanel, 14, "Marker", OffsetAction(1, "inc", 0x0BC7, 1)));
    sim.Set(kOffset, "Byte", "0");
    sim.Set(0x0BC7, "Byte", "0");
    const char* expected[] = {"1", "2", "1"};
    int markers = 0;
    for (const char* value : expected) {
        Switch("press", kPanel, 13);
        EXPECT_EQ(WaitForByte(kOffset, value), value);
        Switch("release", kPanel, 13);
        // Another switch of the same board after the release: once it is seen,
        // the release has been dispatched (in order) and must have changed nothing.
        Switch("press", kPanel, 14);
        Switch("release", kPanel, 14);
        // Switch 14's "inc" of 1 makes 0x0BC7 read 1, 2 and 3 over the rounds, matching `markers`.
        ++markers;
        EXPECT_EQ(WaitForByte(0x0BC7, std::to_string(markers)), std::to_string(markers));
        EXPECT_EQ(sim.Get(kOffset, "Byte"), value);
    }
}

TEST_F(SwitchRoadTest, AnInternalVariableActionRunsTheLedTest) {
    Start(Port(kPanel, 10, "Lamp test",
               VariableAction(1, "System - LED Test", "set", "1") + VariableAction(0, "System - LED Test", "set", "0")));
    // Checked before the press: the second board starts dark.
    EXPECT_TRUE(NoLedLit(BoardState(kSecond)));
    Switch("press", kPanel, 10);
    std::string state;
    // The lamp test is expected to light all 256 LEDs on both boards, even though the switch
    // belongs to the panel only.
    EXPECT_TRUE(WaitUntil([&] { return AllLedsLit(state = BoardState(kSecond)); })) << state;
    EXPECT_TRUE(AllLedsLit(BoardState(kPanel)));
    Switch("release", kPanel, 10);
    EXPECT_TRUE(WaitUntil([&] { return NoLedLit(state = BoardState(kPanel)); })) << state;
    EXPECT_TRUE(NoLedLit(BoardState(kSecond)));
}

TEST_F(SwitchRoadTest, AnInternalVariableDrivesAVariableOutput) {
    Start(Port(kPanel, 15, "Gear lever", VariableAction(1, "Gear", "set", "1") + VariableAction(0, "Gear", "set", "0")) +
          Led(kPanel, 7, "Gear down", VariableOutputAction("Gear", "eq", "1")));
    std::string state;
    // A second round checks that LED 7 lights again after going dark, not only the first time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Switch("press", kPanel, 15);
        // Only LED 7 of the panel may be lit, compared as an exact set.
        EXPECT_TRUE(WaitUntil([&] { return LitLeds(state = BoardState(kPanel)) == std::set<int> {7}; })) << state;
        EXPECT_TRUE(NoLedLit(BoardState(kSecond)));
        Switch("release", kPanel, 15);
        EXPECT_TRUE(WaitUntil([&] { return NoLedLit(state = BoardState(kPanel)); })) << state;
    }
}

TEST_F(SwitchRoadTest, ASimConnectActionSendsItsEvent) {
    Start(Port(kPanel, 11, "Throttle", EventAction(1, "THROTTLE_FULL", "0")));
    std::string events;
    // The event log accumulates, so one THROTTLE_FULL is expected after the first press and two
    // after the second.
    for (std::size_t presses = 1; presses <= 2; ++presses) {
        Switch("press", kPanel, 11);
        EXPECT_TRUE(WaitUntil([&] { return Count(events = Events(), "THROTTLE_FULL") == presses; })) << events << Lines();
        Switch("release", kPanel, 11);
    }
    // `events` holds the log read during the second press's wait. Counting the wider THROTTLE_
    // prefix shows that no other throttle event appears in it.
    EXPECT_EQ(Count(events, "THROTTLE_"), 2u) << "a release sends nothing: " << events;
}

TEST_F(SwitchRoadTest, KeysViaFsuipcLandAsKeyRecords) {
    Start(Port(kPanel, 12, "Keys", KeysViaFsuipcAction(1, "ab")));
    Switch("press", kPanel, 12);
    std::string log;
    // The key-up of 0x42 (B, as 0x41 is A among Windows virtual-key codes) marks the end of the
    // script "ab".
    EXPECT_TRUE(WaitUntil([&] {
        const auto keys = Writes(log = sim.Control("log"), 0x3200);
        std::string all;
        for (const auto& write : keys) all += write + "\n";
        return all.find("key-up vk=0x42") != std::string::npos;
    })) << log;
    const auto keys = Writes(log, 0x3200);
    std::string all;
    for (const auto& write : keys) all += write + "\n";
    // Positions within the joined text order the key-downs as they were logged.
    const auto downA = all.find("key-down vk=0x41");
    const auto downB = all.find("key-down vk=0x42");
    ASSERT_NE(downA, std::string::npos) << all;
    ASSERT_NE(downB, std::string::npos) << all;
    EXPECT_LT(downA, downB) << "keys arrive in script order";
}

TEST_F(SwitchRoadTest, APauseOnOneBoardDoesNotHoldBackAnother) {
    constexpr std::uint32_t kSlow = 0x0BD0;
    constexpr std::uint32_t kFast = 0x0BD1;
    Start(Port(kPanel, 20, "Slow", OffsetAction(1, "setvaluezero", kSlow, 1, 1000)),
          Port(kSecond, 1, "Fast", OffsetAction(1, "setvalue", kFast, 5)));
    sim.Set(kSlow, "Byte", "0");
    sim.Set(kFast, "Byte", "0");
    // setvaluezero with a sleep of 1000 writes 1, waits a second, then writes 0.
    Switch("press", kPanel, 20);
    ASSERT_EQ(WaitForByte(kSlow, "1"), "1");
    const auto paused = std::chrono::steady_clock::now();
    Switch("press", kSecond, 1);
    ASSERT_EQ(WaitForByte(kFast, "5"), "5");
    // The other board's action ran inside the first board's pause.
    EXPECT_LT(std::chrono::steady_clock::now() - paused, 1000ms);
    EXPECT_EQ(sim.Get(kSlow, "Byte"), "1");
    // The zero arrives after the pause, which WaitForByte's 5 s covers.
    EXPECT_EQ(WaitForByte(kSlow, "0"), "0");
}

}  // namespace

// Keystroke actions on a private X server: kestrova --headless inherits its DISPLAY.
class SwitchRoadKeysTest : public SwitchRoadTest {
protected:
    // Members of the derived class are destroyed before those of SwitchRoad, so without this the X
    // server would stop while kestrova still runs against it.
    void TearDown() override { program.reset(); }  // before the X server goes

    // Built after the base fixture but before the test body, so the program launched by Start
    // finds this display.
    channels::testing::XvfbServer server;
};

// Turns each received key into "press NAME" or "release NAME"; keysyms without a name show as "?".
std::vector<std::string> Describe(const std::vector<channels::testing::ReceivedKey>& keys) {
    std::vector<std::string> names;
    for (const auto& key : keys) {
        const char* name = XKeysymToString(static_cast<KeySym>(key.keysym));
        names.push_back(std::string(key.press ? "press " : "release ") + (name ? name : "?"));
    }
    return names;
}

TEST_F(SwitchRoadKeysTest, KeysReachTheFocusedWindow) {
    ASSERT_TRUE(server.Running());
    channels::testing::X11TestWindow window("KestrovaTest", "Keys here");
    ASSERT_TRUE(window.Valid());
    // Focus is set and confirmed before Start, so type 1 keys, which have no class or title, go to
    // this window.
    window.Focus();
    ASSERT_TRUE(window.WaitForFocus(10s));
    Start(Port(kPanel, 16, "Keys", KeysAction(1, 1, "", "", "ab")));
    Switch("press", kPanel, 16);
    // Four events are expected: a press and a release for each of the script's two keys.
    EXPECT_EQ(Describe(window.Keys(4, 10s)),
              (std::vector<std::string> {"press a", "release a", "press b", "release b"}))
        << Lines();
    Switch("release", kPanel, 16);
}

TEST_F(SwitchRoadKeysTest, KeysFindTheirWindowByClassAndTitle) {
    ASSERT_TRUE(server.Running());
    channels::testing::X11TestWindow target("KestrovaTarget", "Target");
    channels::testing::X11TestWindow other("KestrovaOther", "Other");
    ASSERT_TRUE(target.Valid() && other.Valid());
    other.Focus();
    // Focus is on `other`, so keys that reach `target` show that the class and title chose the
    // window.
    ASSERT_TRUE(other.WaitForFocus(10s));
    Start(Port(kPanel, 17, "Keys", KeysAction(3, 1, "KestrovaTarget", "Target", "ab")));
    Switch("press", kPanel, 17);
    const auto keys = target.Keys(4, 10s);
    EXPECT_EQ(Describe(keys), (std::vector<std::string> {"press a", "release a", "press b", "release b"})) << Lines();
    // A zero wait only reads what has already arrived.
    EXPECT_TRUE(other.Keys(1, 0ms).empty()) << "the focused window gets none";
}
