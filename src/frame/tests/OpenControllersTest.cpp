// Opening the controllers: which boards get a module, what the tree shows
// around them, and what a refresh leaves behind.
#include "frame/MainFrame.h"

#include "channels/SimConnectClient.h"
#include "common/UserPrompts.h"
#include "device/KestrovaControllers.h"
#include "platform/UiThread.h"
#include "tracker/KestrovaModuleTracker.h"
#include "tracker/TreeKey.h"

#include "EmulatedHidBackend.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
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

class YesPrompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::Yes; }
};

// Emulated boards whose bus holds every look at it until the test opens the
// gate: boards that take their time to answer.
class GatedBackend : public devicetest::EmulatedHidBackend {
public:
    std::vector<device::hid::HidInterfaceInfo> Enumerate() override {
        {
            std::unique_lock lock(mMutex);
            ++mArrivals;
            mChanged.notify_all();
            mChanged.wait(lock, [this] { return mOpen; });
        }
        return EmulatedHidBackend::Enumerate();
    }
    void SetOpen(bool open) {
        std::lock_guard lock(mMutex);
        mOpen = open;
        mChanged.notify_all();
    }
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
    bool mOpen = true;
    int mArrivals = 0;
};

class OpenControllersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folders.Data() / "Kestrova.xml") << kConfig;
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        mainFrame.Settings().SetInt("fsuipcdisabled", 1, "");
        mainFrame.SetProgramFolder(testsupport::BinDir());
        auto backend = std::make_unique<GatedBackend>();
        boards = backend.get();
        mainFrame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
    }

    void Plug(const std::u16string& serial, boardemu::BoardProduct product) {
        boards->Plug(devicetest::MakeBoard(serial, 0x03EA, product));
    }

    std::vector<std::string> Texts(tracker::TreeHandle parent) {
        std::vector<std::string> texts;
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

    ASSERT_EQ(mainFrame.Tree().Children(0).size(), 1u) << "one root";
    const tracker::TreeHandle root = mainFrame.Tree().FirstItem();
    EXPECT_EQ(mainFrame.Tree().Get(root)->toolTip, "Kestrova Controller");
    EXPECT_EQ(Texts(root), (std::vector<std::string> {"Overhead", "Internal Variables Monitor", "FSUIPC Offset Monitor",
                                                      "SimConnect Monitor", "Pedestal",
                                                      "Missing controller - 77665544"}));
    ASSERT_EQ(mainFrame.TrackerCount(), 1u);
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
    mainFrame.OpenControllers();
    mainFrame.OnControllerChange();
    mainFrame.WaitForReload();

    EXPECT_EQ(mainFrame.TrackerCount(), 2u);
    EXPECT_EQ(mainFrame.Tree().Selection(), mainFrame.Tree().FirstItem()) << "a board change selects the first item";
    EXPECT_EQ(mainFrame.Tree().Children(0).size(), 1u);
    EXPECT_EQ(Texts(mainFrame.Tree().FirstItem()), first);
    EXPECT_EQ(mainFrame.Items().Size(), items);
    EXPECT_NE(mainFrame.FindTracker("11223344"), nullptr);
    EXPECT_TRUE(mainFrame.FindTracker("0A1B2C3D")->Controller()->AreSwitchesEnabled());
}

TEST_F(OpenControllersTest, AReloadLeavesTheGuiThreadFreeWhileTheBoardsTakeTheirTime) {
    Plug(u"0A1B2C3D", boardemu::BoardProduct::P4103);
    mainFrame.OpenControllers();
    const auto shown = Texts(mainFrame.Tree().FirstItem());
    const int before = boards->Arrivals();

    boards->SetOpen(false);
    // Should the request wait for the bus, this opens it after a while so the test ends and fails.
    std::atomic<bool> forcedOpen {false};
    std::thread watchdog([&] {
        if (!boards->WaitForArrivals(before + 1)) return;
        for (int i = 0; i < 100 && !forcedOpen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        forcedOpen = true;
        boards->SetOpen(true);
    });
    mainFrame.RequestReload(false);
    const bool returnedBeforeTheBoards = !forcedOpen;
    const bool reachedTheBus = boards->WaitForArrivals(before + 1);
    EXPECT_TRUE(mainFrame.IsReloading());
    EXPECT_EQ(mainFrame.Tree().Count(), 0u) << "the old tree goes at once: its trackers are being closed";
    // A board change meanwhile is done once more after this one.
    mainFrame.RequestReload(true);
    forcedOpen = true;
    boards->SetOpen(true);
    watchdog.join();
    EXPECT_TRUE(returnedBeforeTheBoards);
    ASSERT_TRUE(reachedTheBus);

    mainFrame.WaitForReload();
    EXPECT_FALSE(mainFrame.IsReloading());
    EXPECT_EQ(boards->Arrivals(), before + 2) << "two requests during one reload make one more";
    EXPECT_EQ(Texts(mainFrame.Tree().FirstItem()), shown);
    EXPECT_EQ(mainFrame.TrackerCount(), 1u);
    EXPECT_EQ(mainFrame.Tree().Selection(), mainFrame.Tree().FirstItem());
}

TEST_F(OpenControllersTest, NoBoardsStillShowsMonitorsAndMissingModules) {
    mainFrame.OpenControllers();
    EXPECT_EQ(mainFrame.TrackerCount(), 0u);
    const tracker::TreeHandle root = mainFrame.Tree().FirstItem();
    EXPECT_EQ(mainFrame.Tree().Get(root)->toolTip, "No Kestrova controllers found");
    EXPECT_EQ(Texts(root), (std::vector<std::string> {"Internal Variables Monitor", "FSUIPC Offset Monitor",
                                                      "SimConnect Monitor", "Overhead", "Pedestal",
                                                      "Missing controller - 77665544"}));
}

TEST_F(OpenControllersTest, DisabledSimConnectStillCreatesAClientThatIsOff) {
    mainFrame.Settings().SetInt("simconnectdisabled", 1, "");
    mainFrame.OpenControllers();
    ASSERT_NE(mainFrame.SimConnect(), nullptr);
    EXPECT_FALSE(mainFrame.SimConnect()->IsEnabled());

    mainFrame.Settings().SetInt("simconnectdisabled", 0, "");
    mainFrame.OpenControllers();
    ASSERT_NE(mainFrame.SimConnect(), nullptr);
    EXPECT_TRUE(mainFrame.SimConnect()->IsEnabled());

    mainFrame.CleanupData();
    EXPECT_EQ(mainFrame.SimConnect(), nullptr);
    EXPECT_EQ(mainFrame.TrackerCount(), 0u);
}

}  // namespace
