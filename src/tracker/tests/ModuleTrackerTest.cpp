/*
 * Runs CKestrovaModuleTracker against the emulated board from TrackerBoardTest and checks what
 * binding leaves behind: tree nodes, items with their actions and properties, registered
 * variables, host status texts and prompts, and the board's switch and LED modes. Each test opens
 * a board and constructs the tracker with the host and controller. It then calls Bind with a
 * parsed configuration or an empty one, and destruction is checked for what it turns off on the
 * board.
 */
#include "TrackerBoardTest.h"

#include "tracker/ConfigFile.h"
#include "tracker/TreeKey.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using tracker::CKestrovaModuleTracker;

// Serial 0A1B2C3D matches the emulated board, so these items bind to it; the lever carries two
// actions and the LED none.
const char* kConfig = R"(<veltranelimited><kestrova><config version="2.0">
  <module serial="0A1B2C3D" displayname="Overhead">
    <items>
      <item displayname="Gear lever" key="0A1B2C3D01000100" flags="8">
        <description><![CDATA[Main gear]]></description>
        <actions>
          <action type="8" direction="1"><data variable="Gear" opp="set" value="1"/></action>
          <action type="7" direction="1"><data offset="3000" opp="inc" offsettype="1" data="1"/></action>
        </actions>
      </item>
      <item displayname="Gear green" key="0A1B2C3D02000100" flags="0"><description><![CDATA[]]></description><actions/></item>
    </items>
  </module>
</config></kestrova></veltranelimited>)";

class ModuleTrackerTest : public trackertest::TrackerBoardTest {
protected:
    // Texts of at most limit children of parent, in tree order.
    std::vector<std::string> ChildTexts(tracker::TreeHandle parent, std::size_t limit = 100) {
        std::vector<std::string> texts;
        for (auto child : host.tree.Children(parent)) {
            if (texts.size() == limit) break;
            texts.push_back(host.tree.Get(child)->text);
        }
        return texts;
    }
};

TEST_F(ModuleTrackerTest, BindsABoardToItsDescriptionAndConfiguration) {
    Open(boardemu::BoardProduct::P4103);
    tracker::CConfigFile config(xml::ParseMemory(kConfig));
    tracker = std::make_unique<CKestrovaModuleTracker>(host, controller.get(), 1);
    // Product P4103 selects the plug-in named after bytes 0x41 0x03.
    EXPECT_EQ(tracker->PluginFileName(), "KestrovaModule4103.so");
    auto module = tracker->Bind(config);
    ASSERT_NE(module, 0u);

    EXPECT_EQ(ChildTexts(root), (std::vector<std::string> {"Overhead"}));
    EXPECT_EQ(ChildTexts(module), (std::vector<std::string> {"Switches", "LEDs"}));
    auto groups = host.tree.Children(module);
    // The described module has 128 switches and 256 LEDs. Configured names replace the defaults at
    // their places, as the next two checks show.
    EXPECT_EQ(host.tree.Children(groups[0]).size(), 128u);
    EXPECT_EQ(host.tree.Children(groups[1]).size(), 256u);
    EXPECT_EQ(ChildTexts(groups[0], 3), (std::vector<std::string> {"Switch 1", "Gear lever", "Switch 3"}));
    EXPECT_EQ(ChildTexts(groups[1], 2), (std::vector<std::string> {"Gear green", "LED 2"}));

    auto lever = host.items.Find("0A1B2C3D01000100");
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->strDescription, "Main gear");
    EXPECT_EQ(lever->dwFlags, 8u);
    EXPECT_EQ(lever->nType, 8);
    EXPECT_EQ(lever->Property(tracker::kPropSwitchX), 1);
    EXPECT_EQ(lever->Property(tracker::kPropSwitchY), 0);
    ASSERT_EQ(lever->actions.size(), 2u);
    EXPECT_EQ(ChildTexts(host.tree.FindByKey("0A1B2C3D01000100")),
              (std::vector<std::string> {"Action 1 - Internal variable - Down / On", "Action 2 - FSUIPC - Down / On"}));
    EXPECT_EQ(host.items.Find("0A1B2C3D02000100")->Property(tracker::kPropLedSegment), 1);
    // Binding registers the variable an action names but runs no action, so Gear is known yet
    // reads -1, and it is the only name.
    EXPECT_EQ(host.variables.GetVariable("Gear"), -1) << "registered, not set";
    EXPECT_EQ(host.variables.Names().size(), 1u);

    // The module's display name in the loading text comes from the configuration.
    EXPECT_EQ(host.statusTexts, (std::vector<std::string> {"[2] Kestrova - Loading Overhead..."}));
    EXPECT_TRUE(host.displayed.empty()) << "no FSUIPC link: nothing shown in the simulator";
    EXPECT_EQ(tracker->SwitchMode(), 2);
    EXPECT_TRUE(board->LedMode()) << "an LED group switches the matrix on while binding";
}

TEST_F(ModuleTrackerTest, EnableScansSwitchesInTheDescribedModeAndDestructionTurnsTheBoardOff) {
    Open(boardemu::BoardProduct::P4103);
    host.fsuipcConnected = true;
    tracker = std::make_unique<CKestrovaModuleTracker>(host, controller.get(), 1);
    // An empty configuration still binds, and the module then takes the board's own name from the
    // description, as the loading text below shows.
    ASSERT_NE(tracker->Bind(tracker::CConfigFile()), 0u);
    tracker->Enable();
    EXPECT_EQ(board->SwitchMode(), 2);
    EXPECT_TRUE(controller->AreSwitchesEnabled());

    tracker.reset();
    // Destroying the tracker puts the switches back to mode 0 and turns the LEDs off.
    EXPECT_EQ(board->SwitchMode(), 0);
    EXPECT_FALSE(board->LedMode());
    // With FSUIPC connected, loading and unloading are each shown in the simulator, for 5 and 1
    // seconds.
    EXPECT_EQ(host.displayed, (std::vector<std::string> {"Kestrova - Loading KSV-HIO-128-256... (5s)",
                                                          "Kestrova - Unloading KSV-HIO-128-256... (1s)"}));
}

TEST_F(ModuleTrackerTest, ABoardWithoutPlugInIsShownAsUnsupported) {
    // This board has no plug-in; its product bytes give the file name KestrovaModuleFFFF.so that
    // the tooltip names.
    Open(boardemu::BoardProduct::Empty);
    tracker = std::make_unique<CKestrovaModuleTracker>(host, controller.get(), 1);
    EXPECT_EQ(tracker->Bind(tracker::CConfigFile()), 0u);
    ASSERT_EQ(host.tree.Children(root).size(), 1u);
    const auto* node = host.tree.Get(host.tree.Children(root)[0]);
    EXPECT_EQ(node->text, "Unsupported Module");
    EXPECT_EQ(node->toolTip, "Missing module support file (KestrovaModuleFFFF.so)");
    // The module item still exists under the tracker's key, with type 0.
    EXPECT_EQ(host.items.Find(tracker->ModuleKey())->nType, 0);
    EXPECT_FALSE(controller->AreSwitchesEnabled());
}

TEST_F(ModuleTrackerTest, AnOldResendToggleIsUpgradedAndMarkedForSaving) {
    Open(boardemu::BoardProduct::P4103);
    tracker::CConfigFile config(xml::ParseMemory(R"(<veltranelimited><kestrova><config><module serial="0A1B2C3D"><items>
        <item key="0A1B2C3D01000500"><actions><action type="8" direction="1">
          <data variable="System - Resend Switch States" opp="toggle"/></action></actions></item>
      </items></module></config></kestrova></veltranelimited>)"));
    tracker = std::make_unique<CKestrovaModuleTracker>(host, controller.get(), 1);
    ASSERT_NE(tracker->Bind(config), 0u);
    auto port = host.items.Find("0A1B2C3D01000500");
    // The toggle on the resend variable becomes set, the item is flagged so the change is saved,
    // and the user is told once by a message box.
    EXPECT_TRUE(port->bModified);
    EXPECT_EQ(port->actions.at(0).strVariableOperation, "set");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], tracker::kResendUpgradeMessage);
}

}  // namespace
