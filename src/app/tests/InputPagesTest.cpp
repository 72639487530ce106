// The input action pages on their own: the fields each one keeps, its
// choosers, and the keystroke page's help, recorder and window finder
// against a private X server.
#include "Controls.h"
#include "FakePrompts.h"
#include "OffsetGroup.h"
#include "TestSupport.h"
#include "app/ASTChooserDlg.h"
#include "app/HelpKeyStroke.h"
#include "app/PageActionInputAST.h"
#include "app/PageActionInputKeystroke.h"
#include "app/PageActionInputSA.h"
#include "app/PageActionInputSimConnect.h"
#include "app/PageActionInputpmSystems.h"
#include "app/PmSystemsChooserDlg.h"
#include "app/RecordKeystrokesDlg.h"
#include "app/WindowFinderDlg.h"
#include "channels/EventCatalog.h"
#include "channels/KeystrokeBackend.h"
#include "channels/NullKeystrokeBackend.h"

#include <QApplication>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

// X11 last: its macros clash with Qt's names.
#include "X11TestWindow.h"
#include "XvfbServer.h"
#include <X11/Xatom.h>

namespace {

using namespace std::chrono_literals;
using tracker::ActionRecord;

// Every field of every kind set, so a page that lets another type's field through shows it.
ActionRecord EveryFieldSet(std::int32_t type) {
    // Every field gets a value different from a new record's, so Only() differs from Record() on
    // any field a page keeps that it should drop, or drops that it should keep.
    ActionRecord a;
    a.strDisplayName = "Lights";
    a.nType = type;
    a.nDirection = tracker::kDirectionDown;
    a.strTitle = "t";
    a.strClass = "c";
    a.strParentTitle = "pt";
    a.strParentClass = "pc";
    a.strFileName = "f";
    a.strMd5 = "m";
    a.strScript = "s";
    a.bRemote = true;
    a.strRemoteHost = "h";
    a.bLeaveFocus = true;
    a.strOffsetName = "Gear";
    a.nOffset = 0x0BE8;
    a.strOffsetOperation = "setvalue";
    a.nOffsetType = 2;
    a.nData = 7;
    a.nSleep = 250;
    a.nMin = 5;
    a.nMax = 10;
    a.bBit = false;
    a.strCalculate = "#*2";
    a.strVariable = "Gear";
    a.strVariableOperation = "set";
    a.strValue = "2";
    a.strOutputData = "od";
    a.strEventName = "GEAR_TOGGLE";
    a.strEventData = "1";
    a.nEventId = 762;
    a.strEventDescription = "Toggle gear handle";
    return a;
}

// The record with only the named field groups of `full` kept.
ActionRecord Only(const ActionRecord& full, bool keys, bool offset, bool event) {
    // Display name, type and direction are kept for every type; the three flags choose the other
    // field groups.
    ActionRecord r;
    r.strDisplayName = full.strDisplayName;
    r.nType = full.nType;
    r.nDirection = full.nDirection;
    if (keys) {
        r.strTitle = full.strTitle;
        r.strClass = full.strClass;
        r.strParentTitle = full.strParentTitle;
        r.strParentClass = full.strParentClass;
        r.strFileName = full.strFileName;
        r.strMd5 = full.strMd5;
        r.strScript = full.strScript;
        // For kActionKeysViaFsuipc the expected record never has bRemote set, even when the rest
        // of the key fields are kept.
        r.bRemote = full.bRemote && full.nType != tracker::kActionKeysViaFsuipc;
        r.strRemoteHost = full.strRemoteHost;
        r.bLeaveFocus = full.bLeaveFocus;
    }
    if (offset) {
        apptest::CopyOffsetGroup(full, r);
    }
    if (event) {
        r.strEventName = full.strEventName;
        r.strEventData = full.strEventData;
        r.nEventId = full.nEventId;
        r.strEventDescription = full.strEventDescription;
    }
    return r;
}

using apptest::Control;

// Runs `drive` on the next dialog the page opens, once its modal loop runs.
template <typename Dialog>
void OnNextDialog(app::CChooserPage& page, std::function<void(Dialog&)> drive) {
    // The connection lives in a shared_ptr that the lambda captures, so the lambda can disconnect
    // itself on its first call. drive therefore runs for the next dialog only, and a later
    // DialogOpened finds nothing connected.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&page, &app::CChooserPage::DialogOpened, &page, [connection, drive](QDialog* opened) {
        QObject::disconnect(*connection);
        QTimer::singleShot(0, opened, [opened, drive] {
            auto* dialog = qobject_cast<Dialog*>(opened);
            // A dialog of another type is rejected, which ends its modal loop so the test fails on
            // its checks instead of hanging.
            if (dialog == nullptr) {
                opened->reject();
                return;
            }
            drive(*dialog);
        });
    });
}

void Search(QWidget& dialog, const QString& text) { QTest::keyClicks(Control<QLineEdit>(dialog, "Search"), text); }

// The page constructors take a callable returning a backend reference; a global keeps that
// reference valid for as long as any page lives.
channels::NullKeystrokeBackend gNoDesktop;

// The data files lie beside the program, not beside the tests.
std::filesystem::path BinFolder() {
    // KESTROVA_BIN_DIR, when set, wins over testsupport::BinDir().
    const char* folder = std::getenv("KESTROVA_BIN_DIR");
    return folder != nullptr ? std::filesystem::path(folder) : testsupport::BinDir();
}

// Each row pairs an action type with the page that edits it and the field groups it must keep.
// Types 1, 3 and 6 share the keystroke page, while types 9, 16 and 20 keep only the offset group.
// The page loads a record with every field set, and its Record() must equal Only() of that record.
TEST(InputPagesTest, EachPageKeepsExactlyItsTypesFields) {
    apptest::FakePrompts prompts;
    auto keystrokes = [] () -> channels::IKeystrokeBackend& { return gNoDesktop; };
    const struct {
        std::int32_t type;
        std::function<app::CActionPage*()> make;
        bool keys, offset, event;
    } cases[] = {
        {1, [&] { return new app::CPageActionInputKeystroke(keystrokes); }, true, false, false},
        {3, [&] { return new app::CPageActionInputKeystroke(keystrokes); }, true, false, false},
        {6, [&] { return new app::CPageActionInputKeystroke(keystrokes); }, true, false, false},
        {9, [] { return new app::CPageActionInputpmSystems(); }, false, true, false},
        {16, [] { return new app::CPageActionInputAST(); }, false, true, false},
        {18, [&] { return new app::CPageActionInputSimConnect(prompts); }, false, false, true},
        {20, [] { return new app::CPageActionInputSA(); }, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<app::CActionPage> page(c.make());
        const ActionRecord full = EveryFieldSet(c.type);
        page->Load(full, {});
        EXPECT_EQ(page->Record(), Only(full, c.keys, c.offset, c.event));
    }
}

TEST(InputPagesTest, KeystrokePageShowsTheWindowFieldsForWindowTypesAndMarksEveryEdit) {
    app::CPageActionInputKeystroke page([]() -> channels::IKeystrokeBackend& { return gNoDesktop; });
    // The page is shown because Qt's isVisible is false for any widget whose window was never
    // shown.
    page.show();
    for (std::int32_t type = 1; type <= 6; ++type) {
        SCOPED_TRACE(type);
        page.Load(app::NewAction(type, tracker::kDirectionDown), {});
        // The window group is expected only for types 2 to 5, and LeaveFocus is enabled only for
        // type 2. For example, type 6 shows neither.
        EXPECT_EQ(Control<QGroupBox>(page, "WindowGroup")->isVisible(), type >= 2 && type <= 5);
        EXPECT_EQ(Control<QCheckBox>(page, "LeaveFocus")->isEnabled(), type == 2);
    }
    QSignalSpy edited(&page, &app::CActionPage::Edited);
    QTest::keyClicks(Control<QLineEdit>(page, "Script"), "<F1>");
    // Typing "<F1>" is four key clicks, and Edited fires once per click, so the count is 4.
    EXPECT_EQ(edited.count(), 4);
    EXPECT_EQ(page.Record().strScript, "<F1>");
}

TEST(InputPagesTest, HelpListsTheWholeScriptVocabulary) {
    app::CHelpKeyStroke help;
    EXPECT_EQ(help.windowTitle(), "Keystroke Help");
    // The help list must hold 48 entries, starting with ALT, with Description as the second column
    // header.
    ASSERT_EQ(help.List()->topLevelItemCount(), 48);
    EXPECT_EQ(help.List()->topLevelItem(0)->text(0), "ALT");
    EXPECT_EQ(help.List()->headerItem()->text(1), "Description");
}

TEST(InputPagesTest, SimConnectPageSearchesTheCatalogueAndSelectsAnEvent) {
    apptest::FakePrompts prompts;
    app::CPageActionInputSimConnect page(prompts);
    page.Load(app::NewAction(tracker::kActionSimConnectInput, tracker::kDirectionDown), {});
    auto* categories = Control<QComboBox>(page, "Categories");
    // The page opens with 16 categories, the all-events entry first and selected.
    ASSERT_EQ(categories->count(), 16);
    EXPECT_EQ(categories->itemText(0), "*** All ***");
    EXPECT_EQ(categories->currentIndex(), 0);  // every event listed from the start
    Control<QPushButton>(page, "Select")->click();
    // Select with no event chosen only asks the user through the prompts, and the record keeps no
    // event.
    EXPECT_EQ(prompts.texts, std::vector<std::string> {"Please select an action first"});

    categories->setCurrentText("Aircraft Engine");
    auto* events = Control<QListWidget>(page, "Events");
    // One category lists 238 events. Going back to all events must list exactly as many as the
    // catalogue builds for kAllCategories.
    EXPECT_EQ(events->count(), 238);
    categories->setCurrentText("*** All ***");
    ASSERT_EQ(events->count(),
              static_cast<int>(channels::EventCatalog::BuildCategory(channels::EventCatalog::kAllCategories).size()));
    // EventData is set to 5 before the event is chosen. The empty strEventData checked below
    // therefore shows that choosing an event clears it.
    Control<QLineEdit>(page, "EventData")->setText("5");
    // Search only looks for a child line edit named Search, so it serves the page as well as the
    // dialogs.
    Search(page, "TOGGLE GEAR");
    ASSERT_NE(events->currentItem(), nullptr);
    EXPECT_EQ(events->currentItem()->text(), "Toggle gear handle");
    QSignalSpy edited(&page, &app::CActionPage::Edited);
    Control<QPushButton>(page, "Select")->click();
    EXPECT_GE(edited.count(), 1);
    const ActionRecord record = page.Record();
    EXPECT_EQ(record.strEventName, "GEAR_TOGGLE");
    EXPECT_EQ(record.nEventId, 762);
    EXPECT_EQ(record.strEventData, "");  // a new event starts without data
    EXPECT_EQ(Control<QLabel>(page, "EventDescription")->text(), "Toggle gear handle");

    // Loading an action shows its event selected in the list.
    page.Load(record, {});
    ASSERT_NE(events->currentItem(), nullptr);
    EXPECT_EQ(events->currentItem()->text(), "Toggle gear handle");
}

TEST(InputPagesTest, AvionicsPagesTurnTheChosenVariableIntoTheActionFields) {
    // The avionics pages are given the program's folder, since their choosers read data files
    // found there.
    app::CPageActionInputAST ast(nullptr, BinFolder());
    ast.Load(app::NewAction(tracker::kActionAstInput, tracker::kDirectionDown), {});
    OnNextDialog<app::CASTChooserDlg>(ast, [](app::CASTChooserDlg& dialog) {
        Search(dialog, "battery master off");
        Control<QPushButton>(dialog, "Select")->click();
    });
    QSignalSpy edited(&ast, &app::CActionPage::Edited);
    Control<QPushButton>(ast, "Choose")->click();
    // One choice emits Edited exactly once and fills the offset fields from the chosen variable.
    EXPECT_EQ(edited.count(), 1);
    ActionRecord record = ast.Record();
    EXPECT_EQ(record.strOffsetName, "Battery Master Off");
    EXPECT_EQ(record.nOffset, 0x66C0);
    EXPECT_EQ(record.strOffsetOperation, "setvalue");
    EXPECT_EQ(record.nData, 1002);
    EXPECT_EQ(record.nOffsetType, 2);  // Word, the input default
    EXPECT_FALSE(record.bBit);

    app::CPageActionInputpmSystems pm(nullptr, BinFolder());
    pm.Load(app::NewAction(tracker::kActionPmSystemsInput, tracker::kDirectionDown), {});
    // A variable chosen for the bit page gives a bit record: bBit set, setbit as the operation and
    // 2 as the data.
    OnNextDialog<app::CpmSystemsChooserDlg>(pm, [](app::CpmSystemsChooserDlg& dialog) {
        Search(dialog, "mcp_lnav");
        Control<QPushButton>(dialog, "Select")->click();
    });
    Control<QPushButton>(pm, "Choose")->click();
    record = pm.Record();
    EXPECT_EQ(record.strOffsetName, "MCP_LNAV");
    EXPECT_EQ(record.nOffset, 0x540C);
    EXPECT_TRUE(record.bBit);
    EXPECT_EQ(record.nData, 2);
    EXPECT_EQ(record.strOffsetOperation, "setbit");
    EXPECT_EQ(Control<QComboBox>(pm, "Operation")->count(), 3);  // the bit operations only

    // Cancelling the chooser changes nothing.
    OnNextDialog<app::CpmSystemsChooserDlg>(pm, [](app::CpmSystemsChooserDlg& dialog) { dialog.reject(); });
    // The comparison is with the record read after the accepted choice, so a rejected chooser must
    // leave every field as it was.
    Control<QPushButton>(pm, "Choose")->click();
    EXPECT_EQ(pm.Record(), record);
}

class KeystrokeDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The keystroke backend is created only once the private X server runs, and every test
        // here needs it available.
        ASSERT_TRUE(server.Running());
        backend = channels::CreateKeystrokeBackend(nullptr);
        ASSERT_TRUE(backend->Available());
    }

    // server is declared before backend, so the backend is destroyed first, while the display
    // still exists.
    channels::testing::XvfbServer server;
    std::unique_ptr<channels::IKeystrokeBackend> backend;
};

TEST_F(KeystrokeDesktopTest, RecorderTurnsTypedKeysIntoScriptTextWhileOpenOnly) {
    auto dialog = std::make_unique<app::CRecordKeystrokesDlg>();
    EXPECT_EQ(dialog->windowTitle(), "Recording...");
    // The recording hook follows visibility: it is absent before show, present while shown, and
    // gone after hide.
    EXPECT_FALSE(dialog->HookInstalled());
    dialog->show();
    ASSERT_TRUE(dialog->HookInstalled());
    // xdotool types shift+a, F1 and b with 20 ms between keys. Shift and A become Shift tags
    // around a, and F1 becomes its bracketed name.
    testsupport::ChildProcess xdotool({"/usr/bin/xdotool", "key", "--delay", "20", "shift+a", "F1", "b"});
    ASSERT_TRUE(xdotool.Started());
    EXPECT_EQ(xdotool.Wait(20s), 0);
    const QString wanted = QStringLiteral("<Shift>a</Shift><F1>b");
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->Script() == wanted; }, 10000)) << dialog->Script().toStdString();
    dialog->hide();
    EXPECT_FALSE(dialog->HookInstalled());
    testsupport::ChildProcess after({"/usr/bin/xdotool", "key", "c"});
    EXPECT_EQ(after.Wait(20s), 0);
    // The 300 ms wait gives a late event from the key c time to arrive before the script is
    // compared.
    QTest::qWait(300);
    EXPECT_EQ(dialog->Script(), wanted);  // nothing recorded once closed
}

TEST_F(KeystrokeDesktopTest, FinderFillsTheFieldsOfTheWindowUnderThePointer) {
    channels::testing::X11TestWindow target("KestrovaFound", "Radio stack");
    ASSERT_TRUE(target.Valid());
    // Xlib takes format-32 property data as an array of long, hence the unsigned long. Marking the
    // window with this process's id is why the record expects app_tests as its file name and a
    // 32-character MD5.
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(target.Connection(), target.Id(), XInternAtom(target.Connection(), "_NET_WM_PID", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(target.Connection(), False);
    // The window's rectangle is needed to aim the drag at its centre.
    const auto area = backend->WindowRect(target.Id());
    ASSERT_TRUE(area.has_value());

    app::CPageActionInputKeystroke page([this]() -> channels::IKeystrokeBackend& { return *backend; });
    page.Load(app::NewAction(tracker::kActionKeysToWindowNoWait, tracker::kDirectionDown), {});
    OnNextDialog<app::CWindowFinderDlg>(page, [&](app::CWindowFinderDlg& finder) {
        EXPECT_EQ(finder.windowTitle(), "Find Window");
        finder.StartDrag();
        // StartDrag, TrackPoint at the window's centre and EndDrag stand in for dragging the
        // finder over the window. The Class field must name it before accept.
        finder.TrackPoint(QPoint(area->x + area->width / 2, area->y + area->height / 2));
        finder.EndDrag();
        EXPECT_EQ(Control<QLineEdit>(finder, "Class")->text(), "KestrovaFound");
        finder.accept();
    });
    QSignalSpy edited(&page, &app::CActionPage::Edited);
    // FindWindow opens the finder, OnNextDialog drives it, and accepting it fills the page's
    // window fields.
    Control<QPushButton>(page, "FindWindow")->click();
    EXPECT_GE(edited.count(), 1);
    const ActionRecord record = page.Record();
    EXPECT_EQ(record.strTitle, "Radio stack");
    EXPECT_EQ(record.strClass, "KestrovaFound");
    EXPECT_EQ(record.strParentTitle, "");
    EXPECT_EQ(record.strFileName, "app_tests");  // the window's owner is this program
    EXPECT_EQ(record.strMd5.size(), 32u);
}

}  // namespace
