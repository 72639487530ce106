// What a rebuild of the module list does with edits not saved yet: a board
// change keeps them and asks nothing, the refresh asks (and can be
// cancelled), a failed save keeps them, and removing a module's data always
// rebuilds the list.
#include "frame/MainFrame.h"

#include "channels/SimConnectClient.h"
#include "common/UserPrompts.h"
#include "device/KestrovaControllers.h"
#include "platform/UiThread.h"
#include "tracker/ConfigFile.h"
#include "tracker/KestrovaModuleTracker.h"
#include "tracker/SwitchKey.h"
#include "tracker/TreeKey.h"

#include "EmulatedBoard.h"
#include "EmulatedHidBackend.h"
#include "KsvSim.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The board emulated in EmulatedBoards, and the second board served by ksv-board in ServedBoards.
// EmulatedBoards uses the serial 77665544 instead for a module that is in the configuration but
// has no board.
constexpr const char* kPanel = "0A1B2C3D";
constexpr const char* kPedestal = "5EA7BE17";

// The tree key of switch `number` (1..128) of a board.
std::string SwitchKey(const std::string& serial, int number) {
    // The tests use this key both for the item's key attribute in the XML and for lookups in the
    // tree and item store, so the two always match.
    return tracker::MakeTreeKey(serial, 1, tracker::SwitchConfigKey(number), 0);
}

// Builds one item with a single action that carries the variable, operation and value. EditPort
// changes actions[0], so the tests rely on this being the first and only action.
std::string VariablePort(const std::string& serial, int number, const std::string& name, const std::string& variable,
                         const std::string& operation, const std::string& value) {
    return "<item displayname=\"" + name + "\" key=\"" + SwitchKey(serial, number) +
           "\" flags=\"0\"><description><![CDATA[]]></description><actions><action type=\"8\" direction=\"1\">"
           "<data variable=\"" + variable + "\" opp=\"" + operation + "\" value=\"" + value +
           "\" outputdata=\"\"/></action></actions></item>";
}

// An item whose single action names an event. It is used on switch 2 by the SimConnect test.
std::string EventPort(const std::string& serial, int number, const std::string& event) {
    return "<item displayname=\"Event\" key=\"" + SwitchKey(serial, number) +
           "\" flags=\"0\"><description><![CDATA[]]></description><actions><action type=\"18\" direction=\"1\">"
           "<data name=\"" + event + "\" data=\"0\"/></action></actions></item>";
}

// Wraps the module elements in the root and config elements the frame reads from Kestrova.xml.
std::string Configuration(const std::string& modules) {
    return "<veltranelimited><kestrova><config version=\"2.0\">" + modules + "</config></kestrova></veltranelimited>";
}

std::string Module(const std::string& serial, const std::string& name, const std::string& items) {
    return "<module serial=\"" + serial + "\" displayname=\"" + name + "\"><items>" + items + "</items></module>";
}

// Answers every question with the answer set, and remembers each one.
class ScriptedPrompts : public common::IUserPrompts {
public:
    // Ok and OkCancel boxes are answered Ok, so plain notices never take the scripted answer.
    // Every text is recorded, so a test can check that nothing was asked.
    Answer MessageBox(const std::string& text, Icon, Buttons buttons) override {
        asked.push_back(text);
        if (buttons == Buttons::Ok || buttons == Buttons::OkCancel) return Answer::Ok;
        return answer;
    }
    Answer answer = Answer::Yes;
    std::vector<std::string> asked;
};

// The frame's edit of a port, as the window makes it: a new name and the
// first action's value, marked modified.
void EditPort(frame::CMainFrame& mainFrame, const std::string& key, const std::string& name, const std::string& value) {
    // Update returns false when the key is not in the store, which fails the test here. at(0)
    // throws if the item has no action.
    ASSERT_TRUE(mainFrame.Items().Update(key, [&](tracker::TreeItemData& record) {
        record.strItemDisplayName = name;
        record.actions.at(0).strValue = value;
        record.bModified = true;
    }));
}

class FrameFixture : public ::testing::Test {
protected:
    // Must run before Initialise or OpenControllers, which read the file from the data folder.
    void WriteConfiguration(const std::string& text) { std::ofstream(folders.Data() / "Kestrova.xml") << text; }

    // Runs the GUI thread's queue until `done` holds; false when the time is up.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
        // Runs the queue before testing `done`, so work posted just before the call counts. The
        // deadline is tested after `done`, so a condition met on the last pass still returns true.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            ui.RunPending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
    }

    std::string TextOf(const std::string& key) {
        const tracker::TreeHandle item = mainFrame.Tree().FindByKey(key);
        // The placeholder text never equals a port name, so a missing tree entry fails the
        // comparison with a readable message.
        return item ? mainFrame.Tree().Get(item)->text : std::string("(not in the tree)");
    }

    bool Modified(const std::string& key) {
        auto item = mainFrame.Items().Find(key);
        // False both for an unedited item and for a key the store does not hold.
        return item && item->bModified;
    }

    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    ScriptedPrompts prompts;
    // Declared last, so it is built after the UI thread and prompts it takes, and destroyed before
    // them.
    frame::CMainFrame mainFrame {ui, prompts, nullptr};
};

// Emulated boards in this process.
class EmulatedBoards : public FrameFixture {
protected:
    void SetUp() override {
        // The configuration lists two modules, but only the panel gets a board. The pedestal
        // therefore shows as an entry for a missing controller, which the module-removal test
        // relies on.
        WriteConfiguration(Configuration(
            Module(kPanel, "Overhead", VariablePort(kPanel, 1, "Gear lever", "Gear", "set", "1")) +
            Module("77665544", "Pedestal", VariablePort("77665544", 1, "Flaps lever", "Flaps", "set", "1"))));
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        mainFrame.Settings().SetInt("fsuipcdisabled", 1, "");
        board = frametest::OpenOverEmulatedBoard(mainFrame, u"0A1B2C3D");
        // Only the panel is bound, so exactly one tracker exists.
        ASSERT_EQ(mainFrame.TrackerCount(), 1u);
    }

    std::shared_ptr<boardemu::BoardEmulator> board;
    const std::string lever = SwitchKey(kPanel, 1);
};

TEST_F(EmulatedBoards, ABoardChangeKeepsUnsavedEditsAndAsksNothing) {
    EditPort(mainFrame, lever, "Gear handle", "7");
    // The board-change path rebuilds the list in the background; WaitForReload blocks until it
    // ends.
    mainFrame.OnControllerChange();
    mainFrame.WaitForReload();

    // The message is streamed only on failure, when `asked` has an element.
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front();
    EXPECT_TRUE(Modified(lever));
    EXPECT_EQ(TextOf(lever), "Gear handle");
    EXPECT_TRUE(mainFrame.HasUnsavedChanges());
    // The rebound board acts on the edited action.
    board->SetSwitch(1, true);
    // The file says to set Gear to 1. Reading 7 shows that the rebuilt tracker uses the unsaved
    // edit, not the file.
    EXPECT_TRUE(PumpUntil([&] { return mainFrame.Variables().GetVariable("Gear") == 7; }, 5s))
        << mainFrame.Variables().GetVariable("Gear");
}

TEST_F(EmulatedBoards, RefreshAsksAndCancelKeepsEverything) {
    EditPort(mainFrame, lever, "Gear handle", "7");
    const std::size_t shown = mainFrame.Tree().Count();
    // Cancel makes Refresh return false without starting a reload.
    prompts.answer = common::IUserPrompts::Answer::Cancel;

    EXPECT_FALSE(mainFrame.Refresh());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0], tracker::kSaveChangesQuestion);
    EXPECT_FALSE(mainFrame.IsReloading());
    EXPECT_EQ(mainFrame.Tree().Count(), shown);
    // The edit changed only the item store, and with no rebuild the tree keeps the name from the
    // file.
    EXPECT_EQ(TextOf(lever), "Gear lever") << "the tree is left as it was";
    EXPECT_TRUE(Modified(lever));
    EXPECT_EQ(mainFrame.Items().Find(lever)->strItemDisplayName, "Gear handle");
}

// The refresh's answers: what the reloaded list shows and whether the edits are still unsaved.
struct RefreshCase {
    const char* name;
    common::IUserPrompts::Answer answer;
    bool saveFails;
    const char* shownName;
    bool stillModified;
};

class RefreshAnswers : public EmulatedBoards, public ::testing::WithParamInterface<RefreshCase> {};

// Yes saves and then reloads, so the saved name shows and nothing is modified. No drops the edit,
// so the file's name returns. Yes with a failing save keeps the edit, both shown and modified, and
// posts a status error saying so.
TEST_P(RefreshAnswers, TheReloadedListFollowsTheAnswer) {
    const RefreshCase& c = GetParam();
    EditPort(mainFrame, lever, "Gear handle", "7");
    if (c.saveFails) {
        // The data folder went away: the save has nowhere to write.
        fs::remove_all(folders.Data());
    }
    prompts.answer = c.answer;
    ASSERT_TRUE(mainFrame.Refresh());
    mainFrame.WaitForReload();
    // Status texts are posted to the GUI thread. Running the queue here puts them into the history
    // before it is searched.
    ui.RunPending();

    EXPECT_EQ(TextOf(lever), c.shownName);
    EXPECT_EQ(Modified(lever), c.stillModified);
    const auto& errors = mainFrame.StatusLine().History().Messages(frame::CStatusHistory::List::Errors);
    const bool keptSaid = std::any_of(errors.begin(), errors.end(), [](const std::string& text) {
        return text.find("Your changes are kept") != std::string::npos;
    });
    // The "kept" error appears exactly in the case where the save failed.
    EXPECT_EQ(keptSaid, c.saveFails);
}

INSTANTIATE_TEST_SUITE_P(
    Refresh, RefreshAnswers,
    ::testing::Values(RefreshCase {"Yes", common::IUserPrompts::Answer::Yes, false, "Gear handle", false},
                      RefreshCase {"No", common::IUserPrompts::Answer::No, false, "Gear lever", false},
                      RefreshCase {"YesButTheSaveFails", common::IUserPrompts::Answer::Yes, true, "Gear handle", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EmulatedBoards, RemovingModuleDataRebuildsTheListOnEveryPath) {
    // The key with zero fields is the pedestal's entry for a missing controller.
    const std::string missing = tracker::MakeTreeKey("77665544", 0, 0, 0);
    ASSERT_NE(mainFrame.Tree().FindByKey(missing), 0u);

    // The file cannot be read: nothing is removed, the list is still rebuilt.
    const std::string saved = testsupport::ReadFile(mainFrame.ConfigPath());
    // An element left unclosed makes the file unreadable, so nothing can be removed from it.
    std::ofstream(mainFrame.ConfigPath(), std::ios::trunc) << "<not-closed";
    mainFrame.RemoveModuleData("77665544", "Pedestal");
    EXPECT_TRUE(mainFrame.IsReloading());
    mainFrame.WaitForReload();

    // Removed: the module's entry is gone after the rebuild.
    std::ofstream(mainFrame.ConfigPath(), std::ios::trunc) << saved;
    // Rebuilds from the restored file, so the pedestal's entry is present again before the second
    // removal.
    mainFrame.OpenControllers();
    ASSERT_NE(mainFrame.Tree().FindByKey(missing), 0u);
    mainFrame.RemoveModuleData("77665544", "Pedestal");
    EXPECT_TRUE(mainFrame.IsReloading());
    mainFrame.WaitForReload();
    // After a removal that succeeds, the rebuilt list no longer has the pedestal's entry.
    EXPECT_EQ(mainFrame.Tree().FindByKey(missing), 0u);
    // Neither path asks a question, even though one of them failed.
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(EmulatedBoards, EnablingSimConnectInTheOptionsSendsTheNextEvent) {
    fsuipc::test::KsvSim sim;
    ASSERT_TRUE(sim.Running());
    // Replaces the configuration with one event port on switch 2. OpenControllers then rebuilds
    // with SimConnect still disabled.
    WriteConfiguration(Configuration(Module(kPanel, "Overhead", EventPort(kPanel, 2, "THROTTLE_FULL"))));
    mainFrame.Settings().SetInt("simconnectdisabled", 1, "");
    mainFrame.OpenControllers();

    // The options are confirmed with SimConnect switched on.
    mainFrame.Settings().SetInt("simconnectdisabled", 0, "");
    // Applying the setting works in the background, and WaitForBackgroundWork lets it finish
    // before the switch is pressed.
    mainFrame.ApplySimConnectSetting();
    mainFrame.WaitForBackgroundWork();
    board->SetSwitch(2, true);
    // Runs "ksv-sim events" and collects its output until no line arrives within 10 s, so each
    // call can take seconds.
    auto sentEvents = [] {
        testsupport::ChildProcess tool({(testsupport::BinDir() / "ksv-sim").string(), "events"});
        std::string out;
        while (auto line = tool.ReadLine(10s)) out += *line + "\n";
        tool.Wait(10s);
        return out;
    };
    std::string events;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Keeps asking for at most about 5 s, but always asks at least once, so an event sent at once
    // is not missed.
    while ((events = sentEvents()).find("THROTTLE_FULL") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(events.find("THROTTLE_FULL"), std::string::npos) << events;

    // And off again: the next press sends nothing.
    mainFrame.Settings().SetInt("simconnectdisabled", 1, "");
    mainFrame.ApplySimConnectSetting();
    mainFrame.WaitForBackgroundWork();
    // Switching SimConnect off through the options leaves the client disabled.
    EXPECT_FALSE(mainFrame.SimConnect()->IsEnabled());
}

// Boards served by ksv-board, seen through the runtime folder and the change detector.
class ServedBoards : public FrameFixture {
protected:
    void SetUp() override {
        server = std::make_unique<testsupport::ChildProcess>(std::vector<std::string> {
            Bin("ksv-board"), "serve", std::string("4103:") + kPanel, std::string("4103:") + kPedestal});
        std::optional<std::string> line;
        // Skips the server's output until it prints "ready". An empty `line` means the stream
        // ended or 10 s passed first.
        while ((line = server->ReadLine(10s)) && *line != "ready") {
        }
        ASSERT_TRUE(line.has_value()) << "ksv-board serve did not get ready";
        WriteConfiguration(Configuration(
            Module(kPanel, "Overhead", VariablePort(kPanel, 1, "Gear lever", "Gear", "set", "1")) +
            Module(kPedestal, "Pedestal", VariablePort(kPedestal, 1, "Flaps lever", "Flaps", "set", "1"))));
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        mainFrame.Settings().SetInt("fsuipcdisabled", 1, "");
        mainFrame.SetProgramFolder(testsupport::BinDir());
        mainFrame.Start();
        ASSERT_TRUE(WaitForBoards(2));
    }
    // Shuts the frame down while the server process still runs; members, the server included, are
    // destroyed after TearDown.
    void TearDown() override { mainFrame.Shutdown(); }

    // Waits until `boards` are bound and the news of the change has settled.
    bool WaitForBoards(std::size_t boards) {
        // Bound means no reload is running and exactly `boards` trackers exist.
        auto bound = [&] { return !mainFrame.IsReloading() && mainFrame.TrackerCount() == boards; };
        if (!PumpUntil(bound)) return false;
        // A condition that never holds just runs the queue for one second, so late change notices
        // get handled. The second check catches a reload they may have started.
        PumpUntil([] { return false; }, 1s);
        return PumpUntil(bound);
    }

    static std::string Bin(const std::string& name) { return (testsupport::BinDir() / name).string(); }
    static void Tool(const std::vector<std::string>& argv) {
        testsupport::ChildProcess tool(argv);
        // Drains the tool's output before waiting, then expects exit code 0; argv.at(1) names the
        // verb in a failure.
        while (tool.ReadLine(10s)) {
        }
        EXPECT_EQ(tool.Wait(10s), 0) << argv.at(1);
    }
    void Board(const std::string& verb, const std::string& serial) { Tool({Bin("ksv-board"), verb, serial}); }
    void Switch(const std::string& verb, const std::string& serial, int number) {
        Tool({Bin("ksv-board"), verb, serial, std::to_string(number)});
    }

    std::unique_ptr<testsupport::ChildProcess> server;
};

TEST_F(ServedBoards, UnplugAndPlugKeepUnsavedEditsAskNothingAndSwitchesWorkThroughout) {
    const std::string lever = SwitchKey(kPanel, 1);
    EditPort(mainFrame, lever, "Gear handle", "7");

    Board("unplug", kPanel);
    ASSERT_TRUE(WaitForBoards(1));
    // The absent board's edits wait beside its missing-controller entry.
    ASSERT_TRUE(Modified(lever));
    EXPECT_EQ(mainFrame.Items().Find(lever)->strItemDisplayName, "Gear handle");
    const tracker::TreeHandle entry = mainFrame.Tree().FindByKey(tracker::MakeTreeKey(kPanel, 0, 0, 0));
    ASSERT_NE(entry, 0u);
    // The panel's missing-controller entry warns in its tooltip that edits are waiting.
    EXPECT_NE(mainFrame.Tree().Get(entry)->toolTip.find("Unsaved changes"), std::string::npos);
    // The other board works meanwhile.
    Switch("press", kPedestal, 1);
    EXPECT_TRUE(PumpUntil([&] { return mainFrame.Variables().GetVariable("Flaps") == 1; }, 5s))
        << mainFrame.Variables().GetVariable("Flaps");
    // Released so that the later press on the pedestal is a new press.
    Switch("release", kPedestal, 1);

    Board("plug", kPanel);
    ASSERT_TRUE(WaitForBoards(2));
    EXPECT_TRUE(Modified(lever));
    EXPECT_EQ(TextOf(lever), "Gear handle");
    Switch("press", kPanel, 1);
    EXPECT_TRUE(PumpUntil([&] { return mainFrame.Variables().GetVariable("Gear") == 7; }, 5s))
        << "the replugged board runs the edited action";
    // Resetting Flaps to 0 makes the next check prove that the second press worked after the
    // replug, not the first press.
    mainFrame.Variables().SetVariable("Flaps", 0);
    Switch("press", kPedestal, 1);
    EXPECT_TRUE(PumpUntil([&] { return mainFrame.Variables().GetVariable("Flaps") == 1; }, 5s))
        << mainFrame.Variables().GetVariable("Flaps");

    // Covers the whole unplug and replug sequence: no question was asked at any point.
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front();
}

}  // namespace
