// Opening the controllers: which boards get a module, what the tree shows
// around them, and what a refresh leaves behind.
#include "frame/MainFrame.h"

#include "channels/SimConnectClient.h"
#include "common/UserPrompts.h"
#include "device/KestrovaControllers.h"
#include "platform/UiThread.h"
#include "tracker/KestrovaModuleTracker.h"
#include "tracker/SwitchKey.h"
#include "tracker/TreeKey.h"

#include "EmulatedHidBackend.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The configuration names the present board and two boards that are not there.
const char* kConfig = R"(<veltranelimited><kestrova><config version="2.0">
  <module serial="0A1B2C3D" displayname="Overhead">
    <items>
      <item displayname="Gear lever" key="0A1B2C3D01000100" flags="0"><description><![CDATA[]]></description>
        <actions><action type="8" direction="1"><data variable="Gear" opp="set" value="1"/></action></actions></item>
      <item displayname="Gear green" key="0A1B2C3D02000100" flags="0"><description><![CDATA[]]></description><actions/></item>
    </items>
  </module>
  <module serial="5EA7BE17" displayname="Pedestal"><items/></module>
  <module serial="77665544"><items/></module>
</config></kestrova></veltranelimited>)";

// Answers Yes to every prompt so no dialog stops an open or a reload.
class YesPrompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::Yes; }
};

// Emulated boards whose bus holds every look at it until the test opens the
// gate: boards that take their time to answer.
class GatedBackend : public devicetest::EmulatedHidBackend {
public:
    // Each enumeration counts itself as an arrival, wakes waiters, then blocks while the gate is
    // shut. The base enumeration runs only after the lock is released, so the gate can be flipped
    // meanwhile.
    std::vector<device::hid::HidInterfaceInfo> Enumerate() override {
        {
            std::unique_lock lock(mMutex);
            ++mArrivals;
            mChanged.notify_all();
            // notify_all before waiting lets WaitForArrivals see this arrival even though this
            // call is about to block.
            mChanged.wait(lock, [this] { return mOpen; });
        }
        return EmulatedHidBackend::Enumerate();
    }
    // Opening wakes every enumeration held at the gate; closing holds the next ones.
    void SetOpen(bool open) {
        std::lock_guard lock(mMutex);
        mOpen = open;
        mChanged.notify_all();
    }
    // True once `count` enumerations have begun, false after 10 seconds without, so a test can
    // tell whether the reload reached the bus.
    bool WaitForArrivals(int count) {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mArrivals >= count; });
    }
    int Arrivals() {
        std::lock_guard lock(mMutex);
        return mArrivals;
    }

private:
    std::mutex mMutex;  // guards mOpen and mArrivals
    std::condition_variable mChanged;
    // Open by default, so tests that never touch the gate enumerate normally.
    bool mOpen = true;
    // Counts enumerations begun, including those still held.
    int mArrivals = 0;
};

class OpenControllersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is written before Initialise so the frame starts from it.
        std::ofstream(folders.Data() / "Kestrova.xml") << kConfig;
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        mainFrame.Settings().SetInt("fsuipcdisabled", 1, "");
        // The folder of the test binaries, where the description plug-ins sit.
        mainFrame.SetProgramFolder(testsupport::BinDir());
        auto backend = std::make_unique<GatedBackend>();
        // Taken before the move so the test can still gate and plug boards.
        boards = backend.get();
        mainFrame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
    }

    std::shared_ptr<boardemu::BoardEmulator> Plug(const std::u16string& serial, boardemu::BoardProduct product) {
        // All boards share the same second MakeBoard argument; only serial and product vary.
        return boards->Plug(devicetest::MakeBoard(serial, 0x03EA, product));
    }

    std::vector<std::string> Texts(tracker::TreeHandle parent) {
        std::vector<std::string> texts;
        // Child texts of `parent` in tree order, the order the window shows.
        for (auto child : mainFrame.Tree().Children(parent)) texts.push_back(mainFrame.Tree().Get(child)->text);
        return texts;
    }

    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    YesPrompts prompts;
    frame::CMainFrame mainFrame {ui, prompts, nullptr};
    GatedBackend* boards = nullptr;  // owned by the frame's controllers
};

TEST_F(OpenControllersTest, PresentModuleThenMonitorsThenMissingModules) {
    Plug(u"0A1B2C3D", boardemu::BoardProduct::P4103);
    mainFrame.OpenControllers();

    // Children(0) are the top-level items: a single root holds everything.
    ASSERT_EQ(mainFrame.Tree().Children(0).size(), 1u) << "one root";
    const tracker::TreeHandle root = mainFrame.Tree().FirstItem();
    EXPECT_EQ(mainFrame.Tree().Get(root)->toolTip, "Kestrova Controller");
    // The present module comes first under its configured name, then the three monitors, then
    // configured modules without a board. Those show their display name, or 'Missing controller -
    // ' and the serial when none is given.
    EXPECT_EQ(Texts(root), (std::vector<std::string> {"Overhead", "Internal Variables Monitor", "FSUIPC Offset Monitor",
                                                      "SimConnect Monitor", "Pedestal",
                                                      "Missing controller - 77665544"}));
    ASSERT_EQ(mainFrame.TrackerCount(), 1u);
    // Only the plugged board gets a tracker, found by its serial.
    auto* module = mainFrame.FindTracker("0A1B2C3D");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->ModuleName(), "Overhead");

    // The configured ports carry their names and actions.
    auto lever = mainFrame.Items().Find("0A1B2C3D01000100");
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->strItemDisplayName, "Gear lever");
    EXPECT_EQ(lever->actions.size(), 1u);
    EXPECT_EQ(mainFrame.Items().Find("0A1B2C3D02000100")->strItemDisplayName, "Gear green");
    // The missing modules are in the item map, so their stored data can be removed.
    auto missing = mainFrame.Items().Find(tracker::MakeTreeKey("77665544", 0, 0, 0));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->enumTreeItemType, tracker::kItemMissingModule);
}

TEST_F(OpenControllersTest, ABoardWhosePlugInIsAbsentGetsNoItem) {
    // Only the 4103 description sits in this program folder.
    testsupport::TempDir program;
    // A symlink to the 4103 plug-in alone, so the 4102 board has no description to load.
    fs::create_symlink(testsupport::BinDir() / "KestrovaModule4103.so", program / "KestrovaModule4103.so");
    mainFrame.SetProgramFolder(program.Path());
    Plug(u"0A1B2C3D", boardemu::BoardProduct::P4103);
    Plug(u"11223344", boardemu::BoardProduct::P4102);
    mainFrame.OpenControllers();

    EXPECT_EQ(mainFrame.TrackerCount(), 1u);
    EXPECT_EQ(mainFrame.FindTracker("11223344"), nullptr);
    const auto texts = Texts(mainFrame.Tree().FirstItem());
    EXPECT_EQ(texts.front(), "Overhead");
    for (const auto& text : texts) {
        // 11223344 is not configured, so without a plug-in it leaves no trace in the tree, not
        // even an unsupported entry.
        EXPECT_EQ(text.find("11223344"), std::string::npos) << text;
        EXPECT_NE(text, "Unsupported Module");
    }
}

TEST_F(OpenControllersTest, RefreshingTwiceLeavesOneTrackerPerBoardAndOneRoot) {
    Plug(u"0A1B2C3D", boardemu::BoardProduct::P4103);
    Plug(u"11223344", boardemu::BoardProduct::P4102);
    mainFrame.OpenControllers();
    const auto first = Texts(mainFrame.Tree().FirstItem());
    const std::size_t items = mainFrame.Items().Size();
    // A second full open, then a board change with no change of boards, must not duplicate roots,
    // trackers, tree texts or items.
    mainFrame.OpenControllers();
    mainFrame.OnControllerChange();
    // Lets the reload started by OnControllerChange finish before the checks.
    mainFrame.WaitForReload();

    EXPECT_EQ(mainFrame.TrackerCount(), 2u);
    EXPECT_EQ(mainFrame.Tree().Selection(), mainFrame.Tree().FirstItem()) << "a board change selects the first item";
    EXPECT_EQ(mainFrame.Tree().Children(0).size(), 1u);
    EXPECT_EQ(Texts(mainFrame.Tree().FirstItem()), first);
    EXPECT_EQ(mainFrame.Items().Size(), items);
    EXPECT_NE(mainFrame.FindTracker("11223344"), nullptr);
    // Switches of a board kept through both refreshes are left enabled.
    EXPECT_TRUE(mainFrame.FindTracker("0A1B2C3D")->Controller()->AreSwitchesEnabled());
}

TEST_F(OpenControllersTest, AReloadLeavesTheGuiThreadFreeWhileTheBoardsTakeTheirTime) {
    Plug(u"0A1B2C3D", boardemu::BoardProduct::P4103);
    mainFrame.OpenControllers();
    const auto shown = Texts(mainFrame.Tree().FirstItem());
    // Arrivals so far; the reload's own enumeration is the next one.
    const int before = boards->Arrivals();

    // With the gate shut the reload's enumeration blocks, so the test continues only if
    // RequestReload returns without enumerating on this thread.
    boards->SetOpen(false);
    // Should the request wait for the bus, this opens it after a while so the test ends and fails.
    std::atomic<bool> forcedOpen {false};
    std::thread watchdog([&] {
        // The watchdog starts counting only once the reload reaches the bus, then waits up to 10
        // seconds (100 × 100 ms) before forcing the gate open.
        if (!boards->WaitForArrivals(before + 1)) return;
        for (int i = 0; i < 100 && !forcedOpen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        forcedOpen = true;
        boards->SetOpen(true);
    });
    mainFrame.RequestReload(false);
    // Read right after RequestReload returns: still false means the call did not wait for the
    // watchdog.
    const bool returnedBeforeTheBoards = !forcedOpen;
    const bool reachedTheBus = boards->WaitForArrivals(before + 1);
    EXPECT_TRUE(mainFrame.IsReloading());
    // Checked while the enumeration is still held, so both checks see the state during the reload.
    EXPECT_EQ(mainFrame.Tree().Count(), 0u) << "the old tree goes at once: its trackers are being closed";
    // A board change meanwhile is done once more after this one.
    mainFrame.RequestReload(true);
    forcedOpen = true;
    // forcedOpen is set first so the watchdog ends its wait and returns.
    boards->SetOpen(true);
    watchdog.join();
    EXPECT_TRUE(returnedBeforeTheBoards);
    ASSERT_TRUE(reachedTheBus);

    mainFrame.WaitForReload();
    EXPECT_FALSE(mainFrame.IsReloading());
    // The held enumeration is before+1; the request made during it adds exactly one more.
    EXPECT_EQ(boards->Arrivals(), before + 2) << "two requests during one reload make one more";
    EXPECT_EQ(Texts(mainFrame.Tree().FirstItem()), shown);
    EXPECT_EQ(mainFrame.TrackerCount(), 1u);
    // The rebuilt tree matches the one shown before, and the first item is selected.
    EXPECT_EQ(mainFrame.Tree().Selection(), mainFrame.Tree().FirstItem());
}

TEST_F(OpenControllersTest, NoBoardsStillShowsMonitorsAndMissingModules) {
    mainFrame.OpenControllers();
    // With no boards there are no trackers, yet the tree still lists the monitors first and every
    // configured module after them, under a root whose tooltip says none were found.
    EXPECT_EQ(mainFrame.TrackerCount(), 0u);
    const tracker::TreeHandle root = mainFrame.Tree().FirstItem();
    EXPECT_EQ(mainFrame.Tree().Get(root)->toolTip, "No Kestrova controllers found");
    EXPECT_EQ(Texts(root), (std::vector<std::string> {"Internal Variables Monitor", "FSUIPC Offset Monitor",
                                                      "SimConnect Monitor", "Overhead", "Pedestal",
                                                      "Missing controller - 77665544"}));
}

TEST_F(OpenControllersTest, DisabledSimConnectStillCreatesAClientThatIsOff) {
    // With SimConnect disabled in the settings, a client object still exists but is off; the next
    // open gives an enabled client.
    mainFrame.Settings().SetInt("simconnectdisabled", 1, "");
    mainFrame.OpenControllers();
    ASSERT_NE(mainFrame.SimConnect(), nullptr);
    EXPECT_FALSE(mainFrame.SimConnect()->IsEnabled());

    mainFrame.Settings().SetInt("simconnectdisabled", 0, "");
    mainFrame.OpenControllers();
    ASSERT_NE(mainFrame.SimConnect(), nullptr);
    EXPECT_TRUE(mainFrame.SimConnect()->IsEnabled());

    // CleanupData drops the SimConnect client and every tracker.
    mainFrame.CleanupData();
    EXPECT_EQ(mainFrame.SimConnect(), nullptr);
    EXPECT_EQ(mainFrame.TrackerCount(), 0u);
}

// A board change keeps the boards still present running: the same trackers,
// their switches answering while the reload looks at the bus, and a tree
// that is the one a full reload builds.
class KeepingBoards : public OpenControllersTest {
protected:
    // Switch 1 of each of three boards sets a variable of its own; a fourth
    // configured module has no board.
    void SetUp() override {
        // The base setup writes kConfig, initialises and installs the gated backend; the
        // configuration file is then overwritten before OpenControllers.
        OpenControllersTest::SetUp();
        std::string modules;
        // One module per board, named after its variable, with a switch-1 item whose action sets
        // that variable to 1.
        for (const auto& [serial, variable] : kBoards) {
            modules += "<module serial=\"" + std::string(serial) + "\" displayname=\"Panel " + variable +
                       "\"><items><item displayname=\"" + variable + " lever\" key=\"" + SwitchKey(serial) +
                       "\" flags=\"0\"><description><![CDATA[]]></description><actions><action type=\"8\" "
                       "direction=\"1\"><data variable=\"" + variable + "\" opp=\"set\" value=\"1\" "
                       "outputdata=\"\"/></action></actions></item></items></module>";
        }
        // A configured module with no board, which keeps a missing-controller entry in the tree.
        modules += "<module serial=\"77665544\"><items/></module>";
        std::ofstream(folders.Data() / "Kestrova.xml", std::ios::trunc)
            << "<veltranelimited><kestrova><config version=\"2.0\">" << modules << "</config></kestrova></veltranelimited>";
        mainFrame.SetChangeSettleTime(std::chrono::milliseconds(0));
        for (const auto& [serial, variable] : kBoards) {
            const std::string text(serial);
            // Serials are ASCII, so widening char by char gives the u16string the emulator takes.
            emulated[text] = Plug(std::u16string(text.begin(), text.end()), boardemu::BoardProduct::P4103);
        }
        mainFrame.OpenControllers();
        // All three boards are bound before any test starts.
        ASSERT_EQ(mainFrame.TrackerCount(), 3u);
    }

    static std::string SwitchKey(const std::string& serial) {
        // Tree key of switch 1's item, the same key the configuration above uses.
        return tracker::MakeTreeKey(serial, 1, tracker::SwitchConfigKey(1), 0);
    }

    // Closes switch 1 of `serial` and waits (bounded) for its variable to be set.
    bool PressArrives(const std::string& serial, const std::string& variable) {
        // Clearing first means only this press can set the variable back to 1.
        mainFrame.Variables().SetVariable(variable, 0);
        emulated.at(serial)->SetSwitch(1, false);
        // Open then closed, so the board reports a fresh closing even if the switch was already
        // closed.
        emulated.at(serial)->SetSwitch(1, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Polls every 5 ms for up to 5 seconds.
        while (mainFrame.Variables().GetVariable(variable) != 1) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Everything the window shows and the switch dispatch reads, without the handles.
    std::string Shown() {
        std::ostringstream out;
        const auto& tree = mainFrame.Tree();
        // Depth-first walk from the top level, two spaces of indent per level, one line per node.
        std::function<void(tracker::TreeHandle, int)> walk = [&](tracker::TreeHandle parent, int depth) {
            for (tracker::TreeHandle child : tree.Children(parent)) {
                const auto* node = tree.Get(child);
                out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node->text << " | " << node->toolTip
                    << " | image " << static_cast<int>(node->image) << " | " << node->key << " | "
                    << (node->expanded ? "open" : "shut") << " | action " << node->actionIndex << "\n";
                walk(child, depth + 1);
            }
        };
        walk(0, 0);
        // Then each item's stored fields, actions and port properties. hTreeItem shows only as
        // whether it is set, since handles differ between builds of the tree.
        for (const auto& item : mainFrame.Items().Items()) {
            out << item->szConfigKey << ": " << item->strItemDisplayName << " | " << item->strToolTip << " | "
                << item->szModuleSerialNumber << " | modified " << item->bModified << " | type " << item->nType << " | kind "
                << item->enumTreeItemType << " | device " << item->nKSVDevice << " | product " << item->nModuleProductID
                << " | flags " << item->dwFlags << " | " << item->strDescription << " | in tree " << (item->hTreeItem != 0);
            for (const auto& [number, value] : item->portProperties) out << " p" << number << "=" << value;
            for (const auto& action : item->actions) out << " [" << action.strDisplayName << " " << action.strValue << "]";
            out << "\n";
        }
        return out.str();
    }

    // Serial and variable of each board; the middle one is the board pulled in the tests.
    static constexpr std::pair<const char*, const char*> kBoards[] = {
        {"0A1B2C3D", "Gear"}, {"11223344", "Flaps"}, {"5EA7BE17", "Spoiler"}};
    std::map<std::string, std::shared_ptr<boardemu::BoardEmulator>> emulated;
};

TEST_F(KeepingBoards, APulledBoardLeavesTheOthersRunningAndAnsweringThroughTheReload) {
    tracker::CKestrovaModuleTracker* const kept = mainFrame.FindTracker("5EA7BE17");
    tracker::CKestrovaModuleTracker* const other = mainFrame.FindTracker("0A1B2C3D");
    const int before = boards->Arrivals();

    // The reload is held while it looks at the bus.
    boards->SetOpen(false);
    // With the gate now shut, the reload triggered below stops at its enumeration and stays under
    // way until the gate opens.
    boards->Unplug(emulated.at("11223344"));
    mainFrame.OnControllerChange();
    const bool looking = boards->WaitForArrivals(before + 1);
    // The press is made only if the reload did reach the bus, so it really happens mid-reload.
    const bool answeredMeanwhile = looking && PressArrives("5EA7BE17", "Spoiler");
    boards->SetOpen(true);
    ASSERT_TRUE(looking);
    EXPECT_TRUE(answeredMeanwhile) << "a press on a board still present waits for no reload";
    mainFrame.WaitForReload();

    EXPECT_EQ(mainFrame.TrackerCount(), 2u);
    // Pointer comparison: the trackers for boards still present are the very same objects as
    // before.
    EXPECT_EQ(mainFrame.FindTracker("5EA7BE17"), kept) << "kept, not rebuilt";
    EXPECT_EQ(mainFrame.FindTracker("0A1B2C3D"), other);
    EXPECT_EQ(mainFrame.FindTracker("11223344"), nullptr);
    EXPECT_TRUE(kept->Controller()->AreSwitchesEnabled());
    // The pulled board is configured, so it now shows as a missing controller.
    EXPECT_NE(mainFrame.Tree().FindByKey(tracker::MakeTreeKey("11223344", 0, 0, 0)), 0u) << "its missing-controller entry";
    EXPECT_TRUE(PressArrives("5EA7BE17", "Spoiler"));
    EXPECT_TRUE(PressArrives("0A1B2C3D", "Gear"));
}

TEST_F(KeepingBoards, ABoardPluggedWhileOthersRunIsBoundAndItsSwitchesWork) {
    boards->Unplug(emulated.at("11223344"));
    mainFrame.OnControllerChange();
    mainFrame.WaitForReload();
    ASSERT_EQ(mainFrame.TrackerCount(), 2u);
    tracker::CKestrovaModuleTracker* const kept = mainFrame.FindTracker("5EA7BE17");

    // The same emulator object is plugged back, keeping its serial and switch state.
    boards->Plug(emulated.at("11223344"));
    mainFrame.OnControllerChange();
    mainFrame.WaitForReload();

    EXPECT_EQ(mainFrame.TrackerCount(), 3u);
    EXPECT_EQ(mainFrame.FindTracker("5EA7BE17"), kept);
    auto* plugged = mainFrame.FindTracker("11223344");
    ASSERT_NE(plugged, nullptr);
    EXPECT_TRUE(plugged->Controller()->AreSwitchesEnabled());
    // FindByKey returns 0 when no node has the key.
    EXPECT_EQ(mainFrame.Tree().FindByKey(tracker::MakeTreeKey("11223344", 0, 0, 0)), 0u) << "no longer missing";
    EXPECT_TRUE(PressArrives("11223344", "Flaps"));
    EXPECT_TRUE(PressArrives("5EA7BE17", "Spoiler"));
}

TEST_F(KeepingBoards, ASwitchHeldWhileItsBoardIsPulledAndPluggedBackActsOnce) {
    ASSERT_TRUE(mainFrame.Items().Update(SwitchKey("11223344"), [](tracker::TreeItemData& record) {
        // Increment instead of set, so every action the switch triggers shows as one more.
        record.actions.at(0).strVariableOperation = "increment";
        record.bModified = true;
    }));
    auto board = emulated.at("11223344");
    mainFrame.Variables().SetVariable("Flaps", 0);
    // The switch is closed and held from here on.
    board->SetSwitch(1, true);
    auto flapsReach = [&](int value) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (mainFrame.Variables().GetVariable("Flaps") < value && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return mainFrame.Variables().GetVariable("Flaps");
    };
    ASSERT_EQ(flapsReach(1), 1);

    // Pulled and plugged back before the reload looks, the switch held throughout.
    boards->Unplug(board);
    boards->Plug(board);
    // Unplug and plug both happened before this call, so the reload sees the board present.
    mainFrame.OnControllerChange();
    mainFrame.WaitForReload();
    ASSERT_NE(mainFrame.FindTracker("11223344"), nullptr);
    ASSERT_TRUE(mainFrame.FindTracker("11223344")->Controller()->AreSwitchesEnabled());
    // Flaps must still be 1 after this pause: the held switch's state on rebinding must not count
    // as a new press.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // room for a report of the held switch
    EXPECT_EQ(mainFrame.Variables().GetVariable("Flaps"), 1) << "the held switch acted again";

    board->SetSwitch(1, false);
    // A fresh open-then-close must act once more, taking Flaps to 2.
    board->SetSwitch(1, true);
    EXPECT_EQ(flapsReach(2), 2) << "the board plugged back acts on a new press";
}

TEST_F(KeepingBoards, TheTreeAfterABoardChangeIsTheTreeAfterAFullReload) {
    // Unsaved edits on a board that stays and on the board that goes.
    for (const char* serial : {"5EA7BE17", "11223344"}) {
        // The name and value are changed and marked modified, so the edits exist only in the item
        // map.
        ASSERT_TRUE(mainFrame.Items().Update(SwitchKey(serial), [](tracker::TreeItemData& record) {
            record.strItemDisplayName = "Edited lever";
            record.actions.at(0).strValue = "7";
            record.bModified = true;
        }));
    }
    tracker::CKestrovaModuleTracker* const kept = mainFrame.FindTracker("5EA7BE17");
    boards->Unplug(emulated.at("11223344"));
    mainFrame.OnControllerChange();
    mainFrame.WaitForReload();
    ASSERT_EQ(mainFrame.FindTracker("5EA7BE17"), kept);
    // Snapshot after the partial reload of a board change.
    const std::string afterChange = Shown();

    // A full reload from here must rebuild exactly that snapshot.
    mainFrame.RequestReload(true);
    mainFrame.WaitForReload();
    ASSERT_NE(mainFrame.FindTracker("5EA7BE17"), nullptr);

    EXPECT_EQ(afterChange, Shown());
    EXPECT_NE(afterChange.find("Edited lever"), std::string::npos) << afterChange;
    // The edits survive the board change, marked unsaved, and the board-less configured module is
    // still listed.
    EXPECT_NE(afterChange.find("Unsaved changes"), std::string::npos) << afterChange;
    EXPECT_NE(afterChange.find("Missing controller - 77665544"), std::string::npos) << afterChange;
}

}  // namespace
