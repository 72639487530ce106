// Input actions set up in the window, saved, and run by a switch press on an
// emulated board: an offset in the simulator stand-in, an event it received,
// keys reaching a window on a private X server.
#include "BoundWindow.h"
#include "KsvSim.h"
#include "SimConnectEndpoint.h"
#include "TestSupport.h"
#include "app/ChooserPage.h"
#include "app/MainWindow.h"
#include "app/UiDispatcher.h"
#include "offsetcatalog/OffsetChooserDlg.h"

#include "common/Xml.h"
#include "device/KestrovaControllers.h"
#include "frame/MainFrame.h"
#include "platform/UiThread.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>


#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// X11 last: its macros clash with Qt's names.
#include "X11TestWindow.h"
#include "XvfbServer.h"
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// The lever's config key appears three times: here, as the item key in kConfig, and in the XPath
// inside SavedActions. All three must change together. kLeverSwitch is the switch that Press()
// toggles on the emulated board.
constexpr const char* kLever = "0A1B2C3D01000100";  // switch 2
constexpr int kLeverSwitch = 2;

// One module with one item and no actions, so the saved file holds only the actions a test adds.
// SetUp binds it for the serial 0A1B2C3D.
const char* kConfig = R"(<?xml version="1.0"?>
<veltranelimited><kestrova><config version="2.0">
  <module serial="0A1B2C3D" displayname="Overhead">
    <items>
      <item displayname="Gear lever" key="0A1B2C3D01000100" flags="0"><description><![CDATA[]]></description><actions/></item>
    </items>
  </module>
</config></kestrova></veltranelimited>)";

// The X server and simulator stand-in come up inside the test's folders
// before the frame, and go after it.
struct RoadPeers : virtual apptest::IsolatedTest {
    // Members are built in declaration order and destroyed in reverse, so the X server starts
    // before the simulator and stops after it.
    channels::testing::XvfbServer xserver;
    fsuipc::test::KsvSim sim;
};

// RoadPeers is the first listed base, so its peers are built before WindowTest's parts and
// destroyed after them. Inheriting IsolatedTest virtually lets that base be shared with any other
// base that also derives from it virtually.
class InputActionsRoadTest : protected RoadPeers, public apptest::WindowTest {
protected:
    // SetUp stops at the first peer that did not start. It takes the first bound board and finds
    // the lever's tree handle, where 0 means the key is not in the tree.
    void SetUp() override {
        ASSERT_TRUE(xserver.Running());
        ASSERT_TRUE(sim.Running());
        ASSERT_NO_FATAL_FAILURE(Bind(kConfig, {u"0A1B2C3D"}));
        board = boards[0];
        lever = mainFrame.Tree().FindByKey(kLever);
        ASSERT_NE(lever, 0u);
    }

    // Adds an action of `type` to the lever through the window; its page.
    app::CActionPage* Add(std::int32_t type) {
        // These checks use EXPECT because gtest's ASSERT macros only work in functions returning
        // void. On failure the test goes on with whatever page the window returns.
        EXPECT_TRUE(window->AddAction(lever, type, tracker::kDirectionDown));
        auto* page = window->ActionPage(type);
        EXPECT_EQ(window->CurrentPage(), page);
        return page;
    }

    // The switch is held down for 100 ms while the event loop runs, then released. The actions
    // were added for kDirectionDown.
    void Press() {
        board->SetSwitch(kLeverSwitch, true);
        QTest::qWait(100);
        board->SetSwitch(kLeverSwitch, false);
    }

    std::vector<xmlNode*> SavedActions(xml::Document& saved) {
        // SavedActions needs a save first, so that no change is pending. The returned nodes belong
        // to the caller's document and are valid only while it lives.
        EXPECT_FALSE(mainFrame.HasUnsavedChanges());
        saved = xml::ParseFile(mainFrame.ConfigPath());
        return xml::NodeSet(saved.get(), "//item[@key=\"0A1B2C3D01000100\"]/actions/action");
    }

    std::shared_ptr<boardemu::BoardEmulator> board;
    tracker::TreeHandle lever = 0;
};

TEST_F(InputActionsRoadTest, OffsetAndEventChosenFromTheCataloguesAreSavedAndRunByThePress) {
    // The offset comes from the catalogue, not typed.
    auto* fsuipcPage = qobject_cast<app::CChooserPage*>(Add(tracker::kActionFsuipcInput));
    ASSERT_NE(fsuipcPage, nullptr);
    // The chooser is modal, so the test answers it from a zero-delay timer queued when
    // DialogOpened fires. The timer runs inside the dialog's own loop, searches the catalogue and
    // presses Select, which lets the ChooseOffset click return.
    QObject::connect(fsuipcPage, &app::CChooserPage::DialogOpened, fsuipcPage, [](QDialog* opened) {
        QTimer::singleShot(0, opened, [opened] {
            auto* search = opened->findChild<QLineEdit*>(QStringLiteral("Search"));
            QTest::keyClicks(search, QStringLiteral("pause control"));
            opened->findChild<QPushButton*>(QStringLiteral("Select"))->click();
        });
    });
    fsuipcPage->findChild<QPushButton*>(QStringLiteral("ChooseOffset"))->click();
    auto* operation = fsuipcPage->findChild<QComboBox*>(QStringLiteral("Operation"));
    // The operations carry their names as item data, so findData picks setvalue whatever its
    // position in the list.
    operation->setCurrentIndex(operation->findData(QStringLiteral("setvalue")));
    fsuipcPage->findChild<QSpinBox*>(QStringLiteral("Data"))->setValue(1);

    // The event too.
    auto* eventPage = Add(tracker::kActionSimConnectInput);
    // The list is narrowed to one category before the search, so Select picks the gear event from
    // that category.
    eventPage->findChild<QComboBox*>(QStringLiteral("Categories"))->setCurrentText(QStringLiteral("Aircraft Miscellaneous Systems"));
    QTest::keyClicks(eventPage->findChild<QLineEdit*>(QStringLiteral("Search")), QStringLiteral("toggle gear"));
    eventPage->findChild<QPushButton*>(QStringLiteral("Select"))->click();
    QTest::keyClicks(eventPage->findChild<QLineEdit*>(QStringLiteral("EventData")), QStringLiteral("3"));

    window->Save();
    xml::Document saved;
    // The actions come back in document order: the offset action added first, then the event
    // action.
    const auto actions = SavedActions(saved);
    ASSERT_EQ(actions.size(), 2u);
    xmlNode* offset = xml::FirstNode(actions[0], "data");
    ASSERT_NE(offset, nullptr);
    // The type attribute is the numeric action kind: 7 for the offset action here and 18 for the
    // event action below.
    EXPECT_EQ(xml::AttrText(actions[0], "type"), "7");
    EXPECT_EQ(xml::AttrText(offset, "name"), "Pause control");
    EXPECT_EQ(xml::AttrText(offset, "offset"), "610");  // 0x0262
    EXPECT_EQ(xml::AttrText(offset, "offsettype"), "2");
    EXPECT_EQ(xml::AttrText(offset, "opp"), "setvalue");
    EXPECT_EQ(xml::AttrText(offset, "data"), "1");
    xmlNode* event = xml::FirstNode(actions[1], "data");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(xml::AttrText(actions[1], "type"), "18");
    EXPECT_EQ(xml::AttrText(event, "name"), "GEAR_TOGGLE");
    EXPECT_EQ(xml::AttrText(event, "data"), "3");

    // The switch is pressed only after the saved file has been checked. The offset is polled as a
    // Word in the simulator for up to 10 s until it reads 1.
    Press();
    EXPECT_TRUE(QTest::qWaitFor([this] { return sim.Get(0x0262, "Word") == "1"; }, 10000));
    std::string events;
    // Each poll prints the events received, waiting up to 2 s per print, until GEAR_TOGGLE with
    // data 3 appears. The last print goes into the failure message.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            std::ostringstream out;
            simstandin::PrintEvents(out, std::chrono::seconds(2));
            events = out.str();
            return events.find("GEAR_TOGGLE 3") != std::string::npos;
        },
        10000))
        << events;
}

TEST_F(InputActionsRoadTest, KeysToAWindowAreSavedAndTypedIntoItByThePress) {
    // The class and title typed into the page below match this window. XSync makes the X server
    // create it before the press looks for it.
    channels::testing::X11TestWindow target("KestrovaCdu", "CDU");
    ASSERT_TRUE(target.Valid());
    XSync(target.Connection(), False);

    auto* page = Add(tracker::kActionKeysToWindowNoWait);
    QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("Script")), QStringLiteral("Hi"));
    QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("Title")), QStringLiteral("CDU"));
    QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("Class")), QStringLiteral("KestrovaCdu"));
    window->Save();
    xml::Document saved;
    const auto actions = SavedActions(saved);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(xml::AttrText(actions[0], "type"), "3");
    xmlNode* data = xml::FirstNode(actions[0], "data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(xml::AttrText(data, "title"), "CDU");
    EXPECT_EQ(xml::AttrText(data, "class"), "KestrovaCdu");
    EXPECT_EQ(xml::NodeText(data), "Hi");

    Press();
    // Up to six key events are awaited for at most 10 s, enough for the press and release of
    // Shift, h and i.
    const auto keys = target.Keys(6, std::chrono::seconds(10));
    std::vector<std::string> presses;
    for (const auto& key : keys) {
        // Releases and the Shift key itself are skipped, so "Hi" reads as h with Shift in its
        // state, followed by i without it.
        if (!key.press || key.keysym == XK_Shift_L) continue;
        presses.push_back(std::string(XKeysymToString(key.keysym)) + ((key.state & ShiftMask) != 0 ? " shifted" : ""));
    }
    EXPECT_EQ(presses, (std::vector<std::string> {"h shifted", "i"}));
}

}  // namespace
