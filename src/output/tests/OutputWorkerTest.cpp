// The output worker against an emulated board and a real ksv-sim process.
#include "output/OutputWorker.h"

#include "EmulatedHidBackend.h"
#include "KsvSim.h"
#include "OutputWorkerFakes.h"
#include "TestSupport.h"

#include "board-emulator/BoardState.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "device/KestrovaController.h"
#include "device/KestrovaControllers.h"
#include "output/OutputPortType.h"
#include "tracker/ActionRecord.h"
#include "tracker/ItemMap.h"
#include "tracker/TreeKey.h"
#include "tracker/VariableStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tracker::ActionRecord;
using tracker::TreeItemData;

// Same serial as the emulated board plugged in SetUp, so ports built here belong to that board and
// the host finds its controller.
constexpr const char* kSerial = "00001A2B";
// Two adjacent four-byte offsets, which tests set as LongInt values in the sim.
constexpr std::uint32_t kOffsetA = 0x0BC0;
constexpr std::uint32_t kOffsetB = 0x0BC4;

using outputtest::FakeWorkerHost;
using outputtest::OffsetAction;

// Both the config key and the segment property take the LED number, so each LED gets its own entry
// in the item map.
TreeItemData LedPort(int led, std::uint32_t flags = 0, std::vector<ActionRecord> actions = {}) {
    TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = output::kPortLed;
    port.szModuleSerialNumber = kSerial;
    port.szConfigKey = tracker::MakeTreeKey(kSerial, 2, led, 0);
    port.portProperties[tracker::kPropLedSegment] = led;
    port.dwFlags = flags;
    port.actions = std::move(actions);
    return port;
}

// The port covers width digits from startSegment; zeroPad is stored as the property value 1 or 0.
TreeItemData DisplayPort(int startSegment, int width, bool zeroPad, std::vector<ActionRecord> actions = {}) {
    TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = output::kPortSevenSegment;
    port.szModuleSerialNumber = kSerial;
    port.szConfigKey = tracker::MakeTreeKey(kSerial, 3, startSegment, 0);
    port.portProperties[tracker::kPropStartSegment] = startSegment;
    port.portProperties[tracker::kPropWidth] = width;
    port.portProperties[tracker::kPropZeroPad] = zeroPad ? 1 : 0;
    port.actions = std::move(actions);
    return port;
}

// Polls every 10 ms until the condition holds or the timeout passes, then checks once more so that
// a change during the last sleep still counts.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

class OutputWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The worker links to the sim process, so the test stops here at once instead of waiting
        // out every timeout.
        ASSERT_TRUE(sim.Running());
        auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
        board = backend->Plug(devicetest::MakeBoard(u"00001A2B"));
        // The controllers take the backend, while the board pointer kept from Plug is how the test
        // looks at the LEDs.
        controllers = std::make_unique<device::CKestrovaControllers>(std::move(backend));
        ASSERT_TRUE(controllers->OpenAll());
        // Only one board is plugged, so the first controller is the one for kSerial.
        controller = controllers->Controllers().begin()->second.get();
        ASSERT_TRUE(controller->EnableLeds(true));
        // The log file goes into the isolated data folder, where LogLines reads back what the
        // worker logged.
        host.log.SetFileName(folders.Data() / "Kestrova.log");
        // A 20 ms read interval keeps passes frequent, so the WaitFor conditions settle well
        // within their timeouts.
        host.settings.SetInt("fsuipcreadinterval", 20, "");
        // Registered after opening, so ModuleController hands the worker this controller for
        // kSerial.
        host.controllers[kSerial] = controller;
    }
    void TearDown() override {
        // The worker is destroyed before the controllers are closed, because its thread writes
        // through them.
        worker.reset();
        if (controllers) controllers->CloseAll();
    }

    void Add(const TreeItemData& port) { host.items.Put(port.szConfigKey, port); }
    void Start() { worker = std::make_unique<output::COutputWorker>(host); }
    // LED numbers are 1-based with eight per group: LED 9 gives the arguments (0, 1) and LED 17
    // gives (0, 2).
    bool Lit(int led) const { return board->LedOn((led - 1) % 8, (led - 1) / 8); }
    // What the 7-segment digits starting at `startSegment` show.
    std::string Shown(int startSegment) const {
        // Reads all eight LED rows and lets the emulator find the runs of digits. The first run
        // whose first column is at or past startSegment - 1 is taken, so startSegment counts from
        // 1. The result is empty when no digits are lit.
        boardemu::LedRows rows;
        for (int r = 0; r < 8; ++r) rows[static_cast<std::size_t>(r)] = board->LedRow(r);
        for (const auto& run : boardemu::DigitRuns(rows)) {
            if (run.firstColumn >= startSegment - 1) return run.text;
        }
        return {};
    }
    // Lengths of the complete on and off runs seen while sampling for `duration`.
    std::vector<std::chrono::milliseconds> Runs(int led, std::chrono::milliseconds duration) const {
        std::vector<std::chrono::milliseconds> runs;
        // The first change ends a run whose start was never seen, so that run is dropped and only
        // runs with both edges observed are kept. For example, 3500 ms of a flash that is one
        // second on and one off yields two or three complete runs of about 1000 ms each.
        bool state = Lit(led);
        auto since = Clock::now();
        bool complete = false;  // the first run started before sampling
        for (const auto end = since + duration; Clock::now() < end; std::this_thread::sleep_for(10ms)) {
            if (Lit(led) == state) continue;
            const auto now = Clock::now();
            if (complete) runs.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - since));
            complete = true;
            state = !state;
            since = now;
        }
        return runs;
    }
    std::vector<std::string> LogLines(const std::vector<std::string>& wanted) const {
        std::ifstream in(folders.Data() / "Kestrova.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            for (const auto& text : wanted) {
                // Matches by suffix, so the log's prefix on each line does not matter. The result
                // holds the wanted texts, not whole lines, in file order, and a line ending in two
                // wanted texts adds both.
                if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) {
                    lines.push_back(text);
                }
            }
        }
        return lines;
    }

    testsupport::IsolatedFolders folders;
    fsuipc::test::KsvSim sim;
    FakeWorkerHost host;
    std::shared_ptr<boardemu::BoardEmulator> board;
    std::unique_ptr<device::CKestrovaControllers> controllers;
    device::CKestrovaController* controller = nullptr;
    std::unique_ptr<output::COutputWorker> worker;
};

TEST_F(OutputWorkerTest, ALedWithTwoActionsIsOnWhenEitherIsOn) {
    // Each action reads its own offset, and the LED follows either of them.
    Add(LedPort(5, 0, {OffsetAction(kOffsetA, "valueon", 1), OffsetAction(kOffsetB, "valueon", 1)}));
    Start();
    // Checked straight after Start, so the ready post must already be made when construction
    // returns.
    EXPECT_EQ(host.PostsOf(1, "FSUIPC opened and ready to process"), 1);
    // Several 20 ms passes run before the LED is checked to be off.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Lit(5));

    sim.Set(kOffsetB, "LongInt", "1");
    EXPECT_TRUE(WaitFor([&] { return Lit(5); }));
    sim.Set(kOffsetA, "LongInt", "1");
    sim.Set(kOffsetB, "LongInt", "0");
    // No WaitFor here: the LED must stay on, so the check comes after several passes instead of
    // waiting for a change.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Lit(5)) << "the first action alone keeps it on";
    sim.Set(kOffsetA, "LongInt", "0");
    EXPECT_TRUE(WaitFor([&] { return !Lit(5); }));
}

TEST_F(OutputWorkerTest, InvertedSlowFlashFlashesWhileTheConditionIsFalseAndStopsOffWhenTrue) {
    // Inverted, the LED flashes while A is not 1, so it starts flashing before A is ever set.
    Add(LedPort(9, tracker::kFlagInverted | tracker::kFlagFlashSlow, {OffsetAction(kOffsetA, "valueon", 1)}));
    Start();
    ASSERT_TRUE(WaitFor([&] { return Lit(9); }, 3s));
    const auto runs = Runs(9, 3500ms);
    ASSERT_GE(runs.size(), 2u) << "the LED flashes";
    // 800 ms leaves room for sampling and scheduling delay below the one-second period.
    for (auto run : runs) EXPECT_GE(run, 800ms) << "slow: one second on, one off";

    sim.Set(kOffsetA, "LongInt", "1");
    EXPECT_TRUE(WaitFor([&] { return !Lit(9); }, 3s));
    // An empty result means no complete run, so at most one change happened and the LED ends off.
    EXPECT_TRUE(Runs(9, 2500ms).empty()) << "stays off once the condition holds";
    EXPECT_FALSE(Lit(9));
}

TEST_F(OutputWorkerTest, BothFlashBitsFlashSlowAndFastFlashIsTwiceAsQuick) {
    // LED 17 has both flash flags and must flash slowly; LED 25 has only the fast flag. A run
    // under 800 ms tells fast from slow, and the fast LED must show at least three complete runs
    // in 2500 ms.
    Add(LedPort(17, tracker::kFlagFlashFast | tracker::kFlagFlashSlow, {OffsetAction(kOffsetA, "valueon", 1)}));
    Add(LedPort(25, tracker::kFlagFlashFast, {OffsetAction(kOffsetA, "valueon", 1)}));
    sim.Set(kOffsetA, "LongInt", "1");
    Start();
    ASSERT_TRUE(WaitFor([&] { return Lit(17) && Lit(25); }, 3s));
    const auto slow = Runs(17, 3500ms);
    ASSERT_GE(slow.size(), 2u);
    for (auto run : slow) EXPECT_GE(run, 800ms);
    const auto fast = Runs(25, 2500ms);
    ASSERT_GE(fast.size(), 3u);
    for (auto run : fast) EXPECT_LT(run, 800ms);
}

TEST_F(OutputWorkerTest, AFailedReadCountsFivePortsThenReconnectsAndTheErrorIsShownOnce) {
    // Logging is enabled so the reconnect lines reach the file that LogLines reads.
    host.log.Enable(true);
    for (int led = 1; led <= 3; ++led) Add(LedPort(led, 0, {OffsetAction(kOffsetA, "valueon", 1)}));
    sim.Set(kOffsetA, "LongInt", "1");
    Start();
    ASSERT_TRUE(WaitFor([&] { return Lit(1) && Lit(3); }));

    // With the sim gone every offset read fails. There are only three ports, so one reconnect
    // cycle spans more than one pass.
    sim.Kill();
    const std::vector<std::string> words = {"reconnect triggered", "Incrementing reconnect", "reconnect is 5",
                                            "reconnecting fsuipc", "Setting reconnect to -1", "Connected"};
    // Two whole cycles: each ends with its reset of the count.
    ASSERT_TRUE(WaitFor([&] { return LogLines({"Setting reconnect to -1"}).size() >= 2; }));
    const auto lines = LogLines(words);
    std::vector<std::string> cycle;
    // One cycle has five failed reads, each triggering and incrementing, then a sixth trigger that
    // finds the count at 5, reconnects, fails and resets the count to -1. That is 5 × 2 + 4 = 14
    // lines.
    for (int i = 0; i < 5; ++i) cycle.insert(cycle.end(), {"reconnect triggered", "Incrementing reconnect"});
    cycle.insert(cycle.end(), {"reconnect triggered", "reconnect is 5", "reconnecting fsuipc", "Setting reconnect to -1"});
    // Lines are compared by position, so two identical cycles back to back show the count restarts
    // after a failed attempt.
    ASSERT_GE(lines.size(), 2 * cycle.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(cycle.size())), cycle);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(cycle.size()),
                                       lines.begin() + static_cast<long>(2 * cycle.size())),
              cycle)
        << "a failed attempt starts the count again";
    // A failed read leaves the LED off rather than at its last value.
    EXPECT_FALSE(Lit(1)) << "a failed read is off";

    ASSERT_TRUE(sim.Start());
    sim.Set(kOffsetA, "LongInt", "1");
    EXPECT_TRUE(WaitFor([&] { return Lit(1) && Lit(2) && Lit(3); }));
    // A kind 2 post announces the reconnect exactly once.
    EXPECT_TRUE(WaitFor([&] { return host.PostsOf(2, "FSUIPC reconnected") == 1; }));
    int errors = 0;
    // Only one error post across the whole outage, however many cycles failed.
    for (const auto& post : host.Posts()) errors += post.first == common::kStatusError;
    EXPECT_EQ(errors, 1) << "one failure episode shows its text once";
}

TEST_F(OutputWorkerTest, ADisplayShowsTheValuePaddedAndKeepsItWhenReadsFail) {
    ActionRecord value = OffsetAction(kOffsetA, "valuedata");
    Add(DisplayPort(9, 4, true, {value}));
    sim.Set(kOffsetA, "LongInt", "7");
    Start();
    // Zero padding to width 4 shows 7 as "0007".
    EXPECT_TRUE(WaitFor([&] { return Shown(9) == "0007"; })) << Shown(9);
    sim.Kill();
    // Unlike an LED, a display keeps its last text when reads fail.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Shown(9), "0007");
}

TEST_F(OutputWorkerTest, IdentifyBlinksALedAndShowsThePatternUntilRemoved) {
    const TreeItemData led = LedPort(33);
    const TreeItemData display = DisplayPort(9, 4, false);
    Add(led);
    Add(display);
    Start();
    // Identify is added to a worker that is already running.
    worker->AddIdentify(led);
    worker->AddIdentify(display);
    // The LED and the display are two writes: wait for each rather than look once.
    ASSERT_TRUE(WaitFor([&] { return Lit(33); }));
    // The display shows every digit lit with its point.
    EXPECT_TRUE(WaitFor([&] { return Shown(9) == "8.8.8.8."; })) << Shown(9);
    EXPECT_TRUE(WaitFor([&] { return !Lit(33); }, 3s)) << "blinks off again";
    EXPECT_TRUE(WaitFor([&] { return Shown(9).empty(); }, 3s)) << Shown(9);
    // LED 33 has no actions, so each read pass writes it off, yet identify lights it again.
    ASSERT_TRUE(WaitFor([&] { return Lit(33); }, 3s)) << "and on again, though the read pass writes it off";

    // The test expects the LED off as soon as this call returns, with no wait.
    worker->RemoveIdentify(led, true);
    EXPECT_FALSE(Lit(33)) << "switched off at once";
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(Lit(33));
}

TEST_F(OutputWorkerTest, DisabledFsuipcMakesNoLinkAndLeavesOffsetOutputsAlone) {
    sim.Set(kOffsetA, "LongInt", "1");
    host.settings.SetInt("fsuipcdisabled", 1, "");
    host.log.Enable(true);
    Add(LedPort(3, 0, {OffsetAction(kOffsetA, "valueon", 1)}));
    Start();
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(Lit(3));
    // Not even the ready post is made.
    EXPECT_TRUE(host.Posts().empty());
    // Neither the link creation nor any reconnect shows up in the log.
    EXPECT_TRUE(LogLines({"Creating FSUIPC object", "reconnect triggered"}).empty());
}

TEST_F(OutputWorkerTest, APausedWorkerWritesNothingUntilResumed) {
    Add(LedPort(4, 0, {OffsetAction(kOffsetA, "valueon", 1)}));
    sim.Set(kOffsetA, "LongInt", "1");
    Start();
    ASSERT_TRUE(WaitFor([&] { return Lit(4); }));
    worker->SetPaused(true);
    std::this_thread::sleep_for(150ms);  // the current pass ends
    sim.Set(kOffsetA, "LongInt", "0");
    std::this_thread::sleep_for(300ms);
    // While paused, the LED keeps its last state even though A is now 0.
    EXPECT_TRUE(Lit(4));
    worker->SetPaused(false);
    EXPECT_TRUE(WaitFor([&] { return !Lit(4); }));
}

TEST_F(OutputWorkerTest, ALongReadIntervalDoesNotHoldUpTheShutdown) {
    // A minute between passes, with a flashing port and an identify running: shutdown must wait
    // out none of them.
    host.settings.SetInt("fsuipcreadinterval", 60000, "");
    Add(LedPort(4, tracker::kFlagFlashSlow, {OffsetAction(kOffsetA, "valueon", 1)}));
    Start();
    worker->AddIdentify(LedPort(5));
    std::this_thread::sleep_for(100ms);
    const auto before = Clock::now();
    worker.reset();
    // The worker must be gone within one second of reset.
    EXPECT_LT(Clock::now() - before, 1s);
}

TEST_F(OutputWorkerTest, AServerThatNeverAnswersHoldsTheShutdownUpForOneReadAtMost) {
    for (int led = 1; led <= 4; ++led) Add(LedPort(led, 0, {OffsetAction(kOffsetA, "valueon", 1)}));
    Start();
    // From here on the sim takes reads but never answers them.
    sim.Fault("no-reply");
    std::this_thread::sleep_for(300ms);  // a read is waiting for its answer now
    const auto before = Clock::now();
    worker.reset();
    // One read's four two-second attempts, not one for every port left in the pass.
    EXPECT_LT(Clock::now() - before, 10s);
}

// An internal-variable output that is always on: it lights its LED on every pass.
ActionRecord AlwaysOn() {
    // Operation "yes" is always on, whatever the variable holds, so LED 50 in the group test
    // lights even while every offset read fails.
    ActionRecord action;
    action.nType = tracker::kActionVariableOutput;
    action.nDirection = tracker::kDirectionOutput;
    action.strVariable = "anything";
    action.strVariableOperation = "yes";
    return action;
}

TEST_F(OutputWorkerTest, AReadPassTakesEveryOffsetInOneExchangeAndEachPortSeesItsOwnValue) {
    // LEDs 1..40 each on an offset of its own, 41..60 all on one offset.
    const auto own = [](int led) { return static_cast<std::uint32_t>(0x4000 + 4 * led); };
    for (int led = 1; led <= 40; ++led) Add(LedPort(led, 0, {OffsetAction(own(led), "valueon", 1)}));
    for (int led = 41; led <= 60; ++led) Add(LedPort(led, 0, {OffsetAction(kOffsetA, "valueon", 1)}));
    for (int led = 1; led <= 40; led += 2) sim.Set(own(led), "LongInt", "1");
    sim.Set(kOffsetA, "LongInt", "1");
    host.settings.SetInt("fsuipcreadinterval", 60000, "");  // one pass by the thread, then ours
    Start();
    // LED 39 is odd, so it is on, and LED 60 uses the shared offset; both lit means the thread's
    // first pass is done.
    ASSERT_TRUE(WaitFor([&] { return Lit(39) && Lit(60); }));
    // Paused so that only the test's own ReadPass runs from here on.
    worker->SetPaused(true);
    std::this_thread::sleep_for(100ms);

    // Two values change, so the pass must read fresh values instead of reusing old ones.
    sim.Set(own(1), "LongInt", "0");
    sim.Set(own(2), "LongInt", "1");
    const auto before = sim.Stats();
    worker->ReadPass();
    const auto after = sim.Stats();
    EXPECT_EQ(after.exchanges - before.exchanges, 1u);
    // 40 offsets of their own plus the shared one make 41 reads, all in one exchange.
    EXPECT_EQ(after.reads - before.reads, 41u) << "each distinct offset once";
    EXPECT_FALSE(Lit(1));
    EXPECT_TRUE(Lit(2));
    for (int led = 3; led <= 40; ++led) EXPECT_EQ(Lit(led), led % 2 == 1) << led;
    for (int led = 41; led <= 60; ++led) EXPECT_TRUE(Lit(led)) << led;
}

TEST_F(OutputWorkerTest, ABadReplyFailsThePassWithoutCountingTowardsAReconnect) {
    host.log.Enable(true);
    // Each LED has its own offset: kOffsetA + 4, + 8 and + 12.
    for (int led = 1; led <= 3; ++led) Add(LedPort(led, 0, {OffsetAction(kOffsetA + 4 * led, "valueon", 1)}));
    for (int led = 1; led <= 3; ++led) sim.Set(kOffsetA + 4 * led, "LongInt", "1");
    Start();
    ASSERT_TRUE(WaitFor([&] { return Lit(1) && Lit(2) && Lit(3); }));
    // The sim still answers, but with a reply the worker refuses.
    sim.Fault("bad-reply");
    EXPECT_TRUE(WaitFor([&] { return !Lit(1) && !Lit(2) && !Lit(3); })) << "a refused read is off";
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(LogLines({"reconnect triggered"}).empty()) << "the link stays open";
    sim.Fault("none");
    EXPECT_TRUE(WaitFor([&] { return Lit(1) && Lit(2) && Lit(3); }));
    int errors = 0;
    for (const auto& post : host.Posts()) errors += post.first == common::kStatusError;
    // A refused reply makes no error post.
    EXPECT_EQ(errors, 0);
}

TEST_F(OutputWorkerTest, PortsAfterAReconnectInThePassReadOverTheNewLink) {
    // Eight ports: the first read fails, the second starts the count, the
    // eighth reconnects and reads in that same pass.
    for (int led = 1; led <= 8; ++led) Add(LedPort(led, 0, {OffsetAction(kOffsetA, "valueon", 1)}));
    sim.Set(kOffsetA, "LongInt", "1");
    host.settings.SetInt("fsuipcreadinterval", 60000, "");
    Start();
    ASSERT_TRUE(WaitFor([&] { return Lit(8); }));
    worker->SetPaused(true);
    std::this_thread::sleep_for(100ms);

    // Killing and restarting the sim leaves the worker's old link dead while a new link would
    // succeed.
    sim.Kill();
    ASSERT_TRUE(sim.Start());
    sim.Set(kOffsetA, "LongInt", "1");
    worker->ReadPass();
    // The reconnect made inside the pass posts once.
    EXPECT_EQ(host.PostsOf(2, "FSUIPC reconnected"), 1);
    // LEDs 1 to 7 were read over the dead link and are off; only the eighth was read after the
    // reconnect.
    for (int led = 1; led <= 7; ++led) EXPECT_FALSE(Lit(led)) << led;
    EXPECT_TRUE(Lit(8));

    const auto before = sim.Stats();
    worker->ReadPass();
    // The next pass is back to a single exchange for all eight ports.
    EXPECT_EQ(sim.Stats().exchanges - before.exchanges, 1u);
    for (int led = 1; led <= 8; ++led) EXPECT_TRUE(Lit(led)) << led;
}

TEST_F(OutputWorkerTest, AGroupIsNeitherWrittenNorCountedTowardsAReconnect) {
    host.log.Enable(true);
    sim.Kill();  // every offset read fails, so each port visit moves the count
    TreeItemData group = LedPort(0);
    group.enumTreeItemType = tracker::kItemPortGroup;  // the LED group carries the LED port type
    group.portProperties.clear();
    // A key with 0 in the LED place, distinct from both ports' keys.
    group.szConfigKey = tracker::MakeTreeKey(kSerial, 2, 0, 0);
    Add(group);
    Add(LedPort(2, 0, {OffsetAction(kOffsetA, "valueon", 1)}));
    // LED 50 lights without the sim, so seeing it lit shows that a pass ran.
    Add(LedPort(50, 0, {AlwaysOn()}));
    host.settings.SetInt("fsuipcreadinterval", 60000, "");
    Start();
    ASSERT_TRUE(WaitFor([&] { return Lit(50); }));
    worker->SetPaused(true);
    std::this_thread::sleep_for(100ms);

    const std::size_t counted = LogLines({"reconnect triggered"}).size();
    for (int pass = 0; pass < 3; ++pass) worker->ReadPass();
    // Of the three items only the two ports move the count, so three passes add six trigger lines.
    EXPECT_EQ(LogLines({"reconnect triggered"}).size() - counted, 2u * 3u) << "two ports a pass";
    const std::string error = "Error writting to controller during activate output operations.  Error -1";
    // The group is never written, so no write error line appears.
    EXPECT_TRUE(LogLines({error}).empty());
}

// Runs the whole fixture once for each interval given at instantiation.
class ReadIntervalFloorTest : public OutputWorkerTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReadIntervalFloorTest, ANonPositiveIntervalStillPausesBetweenPasses) {
    Add(LedPort(1, 0, {OffsetAction(kOffsetA, "valueon", 1)}));
    host.settings.SetInt("fsuipcreadinterval", GetParam(), "");
    Start();
    ASSERT_TRUE(WaitFor([&] { return sim.Stats().exchanges > 0; }));
    const auto before = sim.Stats();
    const auto since = Clock::now();
    std::this_thread::sleep_for(500ms);
    const auto passes = sim.Stats().exchanges - before.exchanges;  // one exchange a pass
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
    // Passes are bounded by the elapsed time divided by the worker's minimum interval, plus 2 for
    // the passes cut by the edges of the window.
    EXPECT_LE(passes, static_cast<std::uint64_t>(elapsed / output::COutputWorker::kMinReadInterval) + 2);
    // At least one pass: a non-positive interval does not stop the loop.
    EXPECT_GT(passes, 0u);
}

// 0 and a negative value both fall below the minimum interval.
INSTANTIATE_TEST_SUITE_P(Intervals, ReadIntervalFloorTest, ::testing::Values(0, -5));

}  // namespace
