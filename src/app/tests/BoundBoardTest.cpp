// The window with a board bound through the frame, as the program runs it.
#include "BoundWindow.h"
#include "app/ActionPage.h"
#include "app/FsuipcOutputPage.h"
#include "app/MainWindow.h"
#include "app/ModuleView.h"
#include "app/OutputSweepDlg.h"
#include "app/PortPage.h"
#include "app/UiDispatcher.h"

#include "TestSupport.h"

#include "common/Xml.h"
#include "device/KestrovaControllers.h"
#include "frame/MainFrame.h"
#include "output/OutputWorker.h"
#include "platform/UiThread.h"
#include "tracker/KestrovaModuleTracker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QTimer>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// Serial of the emulated board; it matches the module in kConfig and the board bound in SetUp.
constexpr const char* kSerial = "0A1B2C3D";
constexpr const char* kGearGreen = "0A1B2C3D02000100";  // LED 1

// One module with two items and no actions: the lever stored with flags 8 and the green LED with
// flags 0.
const char* kConfig = R"(<?xml version="1.0"?>
<veltranelimited><kestrova><config version="2.0">
  <module serial="0A1B2C3D" displayname="Overhead">
    <items>
      <item displayname="Gear lever" key="0A1B2C3D01000100" flags="8"><description><![CDATA[]]></description><actions/></item>
      <item displayname="Gear green" key="0A1B2C3D02000100" flags="0"><description><![CDATA[]]></description><actions/></item>
    </items>
  </module>
</config></kestrova></veltranelimited>)";

class BoundBoardTest : public apptest::WindowTest {
protected:
    void SetUp() override {
        // ASSERT_NO_FATAL_FAILURE stops SetUp if Bind failed, before boards[0] is read.
        ASSERT_NO_FATAL_FAILURE(Bind(kConfig, {u"0A1B2C3D"}));
        board = boards[0];
    }

    // Searches the whole tree for exact column-0 text and returns the first match, or nullptr.
    QTreeWidgetItem* Shown(const QString& text) {
        const auto found = window->ModuleView()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    // Scans LED rows 0 to 7 and stops at the first non-zero byte.
    bool AnyLedLit() const {
        for (int row = 0; row < 8; ++row) {
            for (const std::uint8_t bits : board->LedRow(row)) {
                if (bits != 0) return true;
            }
        }
        return false;
    }
    // True when the board's LEDs stay dark for the whole of `milliseconds`.
    bool StaysDark(int milliseconds) const {
        // qWaitFor returns true as soon as an LED is lit, so the negation holds only if the whole
        // wait stayed dark.
        return !QTest::qWaitFor([this] { return AnyLedLit(); }, milliseconds);
    }

    // Opens the item's context menu and returns the state of its entry `text`
    // (-1 when missing, else 0 / 1 for its check mark); `trigger` clicks it.
    int ContextEntry(tracker::TreeHandle item, const QString& text, bool trigger) {
        // -2 is left only if the timer found no popup, which the EXPECT below reports as no menu.
        int state = -2;
        // The zero-delay timer runs while the popup is open; the state check after the emit relies
        // on the emit returning only once the menu has closed.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            state = -1;
            for (QAction* action : menu->actions()) {
                if (action->text() != text) continue;
                // 1 only for a checkable, checked entry; if several entries share the text, each
                // is triggered and the last decides the state.
                state = action->isCheckable() && action->isChecked() ? 1 : 0;
                if (trigger) action->trigger();
            }
            menu->close();
        });
        emit window->ModuleView()->ContextMenuRequested(item, QPoint(10, 10));
        EXPECT_NE(state, -2) << "no context menu opened";
        return state;
    }

    // Save must have left nothing unsaved before the file on disk is parsed.
    xml::Document SavedFile() {
        EXPECT_FALSE(mainFrame.HasUnsavedChanges());
        return xml::ParseFile(mainFrame.ConfigPath());
    }

    std::shared_ptr<boardemu::BoardEmulator> board;
};

// Switches come before LEDs. Configured ports show their names and other ports a default such as
// Switch 3, and all 256 LED ports are listed.
TEST_F(BoundBoardTest, TreeShowsTheBoardsGroupsAndPortsWithTheirConfiguredNames) {
    QTreeWidgetItem* module = Shown(QStringLiteral("Overhead"));
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->childCount(), 2);
    EXPECT_EQ(module->child(0)->text(0), QStringLiteral("Switches"));
    EXPECT_EQ(module->child(1)->text(0), QStringLiteral("LEDs"));
    EXPECT_EQ(module->child(0)->child(1)->text(0), QStringLiteral("Gear lever"));
    EXPECT_EQ(module->child(0)->child(2)->text(0), QStringLiteral("Switch 3"));
    EXPECT_EQ(module->child(1)->child(0)->text(0), QStringLiteral("Gear green"));
    EXPECT_EQ(module->child(1)->childCount(), 256);
}

TEST_F(BoundBoardTest, EditedPortFlagsAndOutputActionAreSaved) {
    const tracker::TreeHandle port = mainFrame.Tree().FindByKey(kGearGreen);
    // FindByKey yields 0 when no tree item has the key.
    ASSERT_NE(port, 0u);
    mainFrame.Tree().Select(port);
    ASSERT_EQ(window->CurrentPage(), window->PortPage());
    // Selecting the port made its page current, so its buttons are found by their visible text.
    for (auto* button : window->PortPage()->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Flash - Slow") || button->text() == QStringLiteral("Inverted")) {
            button->click();
        }
    }
    EXPECT_TRUE(mainFrame.Items().Find(kGearGreen)->bModified);

    ASSERT_TRUE(window->AddAction(port, tracker::kActionFsuipcOutput, tracker::kDirectionOutput));
    auto* page = window->ActionPage(tracker::kActionFsuipcOutput);
    ASSERT_EQ(window->CurrentPage(), page);
    // The new action becomes the selection, and its text gives its number, type and direction.
    ASSERT_EQ(mainFrame.Tree().Get(mainFrame.Tree().Selection())->text, "Action 1 - FSUIPC - Output");
    auto* offset = page->findChild<QLineEdit*>(QStringLiteral("Offset"));
    offset->clear();
    // Typed as hexadecimal 0BE8 and expected below as decimal 3048 (11 × 256 + 14 × 16 + 8).
    QTest::keyClicks(offset, "0BE8");
    page->findChild<QComboBox*>(QStringLiteral("OffsetType"))->setCurrentIndex(3);
    auto* kind = page->findChild<QComboBox*>(QStringLiteral("OutputKind"));
    // Chosen by its data key, which is the value expected in the opp attribute.
    kind->setCurrentIndex(kind->findData(QStringLiteral("valuerangeon")));
    page->findChild<QSpinBox*>(QStringLiteral("Min"))->setValue(5);
    page->findChild<QSpinBox*>(QStringLiteral("Max"))->setValue(10);
    QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("Calculate")), "# / 2");

    window->Save();
    xml::Document saved = SavedFile();
    xmlNode* item = xml::FirstNode(saved.get(), "/veltranelimited/kestrova/config/module[@serial=\"0A1B2C3D\"]"
                                                "/items/item[@key=\"0A1B2C3D02000100\"]");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(xml::AttrText(item, "displayname"), "Gear green");
    // Both clicked options are saved together in the item's flags.
    EXPECT_EQ(xml::AttrInt(item, "flags"), static_cast<int>(tracker::kFlagFlashSlow | tracker::kFlagInverted));
    const auto actions = xml::NodeSet(item, "actions/action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(xml::AttrText(actions[0], "type"), "10");
    EXPECT_EQ(xml::AttrText(actions[0], "direction"), "2");
    xmlNode* data = xml::FirstNode(actions[0], "data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(xml::AttrText(data, "offset"), "3048");
    EXPECT_EQ(xml::AttrText(data, "opp"), "valuerangeon");
    EXPECT_EQ(xml::AttrText(data, "offsettype"), "3");
    EXPECT_EQ(xml::AttrText(data, "min"), "5");
    EXPECT_EQ(xml::AttrText(data, "max"), "10");
    EXPECT_EQ(xml::AttrText(data, "calculate"), "# / 2");
    // Ports nobody touched are not rewritten.
    EXPECT_NE(xml::FirstNode(saved.get(), "//item[@key=\"0A1B2C3D01000100\"]"), nullptr);

    // Turning flashing off again is saved as well.
    mainFrame.Tree().Select(port);
    for (auto* button : window->PortPage()->findChildren<QAbstractButton*>()) {
        // Solid removes the slow-flash flag, while Inverted stays.
        if (button->text() == QStringLiteral("Solid")) button->click();
    }
    window->Save();
    saved = SavedFile();
    item = xml::FirstNode(saved.get(), "//item[@key=\"0A1B2C3D02000100\"]");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(xml::AttrInt(item, "flags"), static_cast<int>(tracker::kFlagInverted));
}

TEST_F(BoundBoardTest, IdentifyOutputBlinksTheLedUntilTurnedOff) {
    const tracker::TreeHandle led = mainFrame.Tree().FindByKey(kGearGreen);
    ASSERT_NE(led, 0u);
    ASSERT_NE(mainFrame.OutputWorker(), nullptr);
    // A switch has no Identify output entry, so the result is -1.
    EXPECT_EQ(ContextEntry(mainFrame.Tree().FindByKey("0A1B2C3D01000100"), QStringLiteral("Identify output"), false),
              -1)
        << "switches have nothing to identify";
    ASSERT_FALSE(AnyLedLit());

    // The entry is unchecked (0) before the click, so triggering it turns identify on.
    ASSERT_EQ(ContextEntry(led, QStringLiteral("Identify output"), true), 0);
    EXPECT_TRUE(mainFrame.Items().Find(kGearGreen)->bIdentify);
    EXPECT_EQ(ContextEntry(led, QStringLiteral("Identify output"), false), 1) << "the entry shows the port's state";
    // It blinks: lit, then dark, then lit again.
    EXPECT_TRUE(QTest::qWaitFor([this] { return AnyLedLit(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !AnyLedLit(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return AnyLedLit(); }, 5000));

    ASSERT_EQ(ContextEntry(led, QStringLiteral("Identify output"), true), 1);
    EXPECT_FALSE(mainFrame.Items().Find(kGearGreen)->bIdentify);
    // Lets the background output work finish before the LEDs are read.
    mainFrame.WaitForBackgroundWork();
    EXPECT_FALSE(AnyLedLit()) << "turning identify off switches the LED off";
    // Longer than a whole blink (about 1.2 s lit, 1 s dark).
    EXPECT_TRUE(StaysDark(2500));
}

TEST_F(BoundBoardTest, ChoosingSolidStopsTheFlashingAndSwitchesTheLedOff) {
    // A read pass would also drop the port from the flash list; keep the read
    // thread asleep so that only the page's change can stop the blinking.
    mainFrame.Settings().SetInt("fsuipcreadinterval", 600000, "");
    // The reload after the refresh lets the long read interval set above take effect.
    window->Refresh();
    mainFrame.WaitForReload();
    auto* worker = mainFrame.OutputWorker();
    ASSERT_NE(worker, nullptr);
    const tracker::TreeHandle led = mainFrame.Tree().FindByKey(kGearGreen);
    ASSERT_NE(led, 0u);
    mainFrame.Tree().Select(led);
    ASSERT_EQ(window->CurrentPage(), window->PortPage());
    auto clickPageButton = [this](const QString& text) {
        for (auto* button : window->PortPage()->findChildren<QAbstractButton*>()) {
            if (button->text() == text) button->click();
        }
    };
    clickPageButton(QStringLiteral("Flash - Fast"));
    // With the read thread asleep, the port is driven on directly so that the worker starts
    // flashing it.
    worker->ApplyOutputState(*mainFrame.Items().Find(kGearGreen), true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return AnyLedLit(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !AnyLedLit(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return AnyLedLit(); }, 3000)) << "the LED flashes";

    clickPageButton(QStringLiteral("Solid"));
    // Solid clears both flash flags on the item at once.
    EXPECT_EQ(mainFrame.Items().Find(kGearGreen)->dwFlags & (tracker::kFlagFlashFast | tracker::kFlagFlashSlow), 0u);
    // A half-period already under way may still end; after that it stays dark.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !AnyLedLit(); }, 1500));
    EXPECT_TRUE(StaysDark(1500)) << "fast flashing lights the LED every second";
}

TEST_F(BoundBoardTest, ActionsAreAddedRenamedDeletedAndCleared) {
    const tracker::TreeHandle lever = mainFrame.Tree().FindByKey("0A1B2C3D01000100");
    ASSERT_NE(lever, 0u);
    // The lever gets an FSUIPC input on Down and a variable input on Up.
    ASSERT_TRUE(window->AddAction(lever, tracker::kActionFsuipcInput, tracker::kDirectionDown));
    ASSERT_TRUE(window->AddAction(lever, tracker::kActionVariableInput, tracker::kDirectionUp));
    EXPECT_FALSE(window->AddAction(lever, tracker::kActionSimAvionicsDirectInput, tracker::kDirectionDown))
        << "Sim-Avionics Direct is only a label: it has no page";
    auto children = mainFrame.Tree().Children(lever);
    ASSERT_EQ(children.size(), 2u);
    // The tree text joins the action's number, its type name and its direction.
    EXPECT_EQ(mainFrame.Tree().Get(children[1])->text, "Action 2 - Internal variable - Up / Off");

    EXPECT_TRUE(window->RenameItem(children[0], "Gear up"));
    EXPECT_EQ(mainFrame.Items().Find("0A1B2C3D01000100")->actions[0].strDisplayName, "Gear up");
    EXPECT_EQ(mainFrame.Tree().Get(children[0])->text, "Gear up");

    // Deleting the first action renumbers the remaining one as Action 1.
    EXPECT_TRUE(window->DeleteAction(children[0]));
    const auto record = mainFrame.Items().Find("0A1B2C3D01000100");
    ASSERT_EQ(record->actions.size(), 1u);
    EXPECT_EQ(record->actions[0].nType, tracker::kActionVariableInput);
    ASSERT_EQ(mainFrame.Tree().Children(lever).size(), 1u);
    EXPECT_EQ(mainFrame.Tree().Get(mainFrame.Tree().Children(lever)[0])->text,
              "Action 1 - Internal variable - Up / Off");

    // The module is the lever's grandparent: lever, then its group, then the module.
    const tracker::TreeHandle module = mainFrame.Tree().Parent(mainFrame.Tree().Parent(lever));
    // The lever keeps flags 8 from kConfig, because ClearActions removes only actions.
    window->ClearActions(module);
    EXPECT_TRUE(mainFrame.Items().Find("0A1B2C3D01000100")->actions.empty());
    EXPECT_TRUE(mainFrame.Tree().Children(lever).empty());
    EXPECT_EQ(mainFrame.Items().Find("0A1B2C3D01000100")->dwFlags, 8u) << "clearing actions keeps the options";

    // ClearAllData also resets the flags to 0, but it keeps the names and marks the item modified.
    window->ClearAllData(module);
    const auto cleared = mainFrame.Items().Find("0A1B2C3D01000100");
    EXPECT_EQ(cleared->dwFlags, 0u);
    EXPECT_EQ(cleared->strItemDisplayName, "Gear lever") << "names stay: they are changed by renaming";
    EXPECT_TRUE(cleared->bModified);
}

TEST_F(BoundBoardTest, RefreshReloadsWithOneTrackerAndLocateInputModeReachesTheTracker) {
    // Two refreshes in a row must still end with exactly one tracker, while the status history
    // records both requests.
    window->Refresh();
    window->Refresh();
    mainFrame.WaitForReload();
    EXPECT_EQ(mainFrame.TrackerCount(), 1u);
    EXPECT_NE(Shown(QStringLiteral("Overhead")), nullptr);
    auto refreshTexts = [this] {
        const auto& all = mainFrame.StatusLine().History().Messages(frame::CStatusHistory::List::All);
        return std::count_if(all.begin(), all.end(), [](const std::string& text) {
            return text.find("Manual refresh selected, reloading devices") != std::string::npos;
        });
    };
    // Streaming the count prints how many refresh lines were seen if the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshTexts() == 2; }, 5000)) << refreshTexts();

    auto* tracker = mainFrame.FindTracker(kSerial);
    ASSERT_NE(tracker, nullptr);
    // Two toggles on the module item turn input locate on and then off again on the tracker.
    window->ToggleInputLocate(tracker->ModuleItem());
    EXPECT_TRUE(tracker->InputLocate());
    window->ToggleInputLocate(tracker->ModuleItem());
    EXPECT_FALSE(tracker->InputLocate());
}

TEST_F(BoundBoardTest, SweepStopsAtTheLitLedAndSelectsItsPort) {
    auto* tracker = mainFrame.FindTracker(kSerial);
    ASSERT_NE(tracker, nullptr);
    mainFrame.Tree().Select(tracker->ModuleItem());
    bool ran = false;
    bool walked = false;
    // The sweep dialog is modal, so this timer runs inside its loop: it sets the speed, waits
    // until the walk reaches LED 3 and then accepts.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<app::COutputSweep*>(QApplication::activeModalWidget());
        if (!dialog) return;
        ran = true;
        dialog->Speed()->setValue(1);  // 100 ms a LED
        // "Found" once the walk has moved on a few LEDs.
        walked = QTest::qWaitFor([&] { return tracker->Controller()->LastLedTestLed() >= 3; }, 10000);
        dialog->accept();
    });
    window->LocateLedViaSweep();
    // Lets the work the dialog started finish before the controller is queried.
    mainFrame.WaitForBackgroundWork();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(walked);
    EXPECT_FALSE(tracker->Controller()->IsLedTestRunning()) << "closing the dialog stops the walk";
    const int led = tracker->Controller()->LastLedTestLed();
    ASSERT_GE(led, 3) << "the walk went on past the first LEDs";
    char key[32];
    // Builds the port key for the last lit LED by placing its number, as four decimal digits, into
    // the key format of kGearGreen.
    std::snprintf(key, sizeof key, "0A1B2C3D02%04d00", led);
    ASSERT_NE(mainFrame.Tree().FindByKey(key), 0u);
    // The selection may follow later, so it is awaited rather than checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainFrame.Tree().Selection() == mainFrame.Tree().FindByKey(key); }, 5000))
        << "the lit LED's port is selected";
}

}  // namespace
