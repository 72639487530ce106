// Export, import, copy and paste of ports and modules from the window.
#include "BoundWindow.h"

#include "app/ExportDialogs.h"
#include "app/ModuleView.h"
#include "app/PortPage.h"

#include "tracker/ActionRecord.h"
#include "tracker/PortExchangePrompts.h"
#include "tracker/TreeKey.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <filesystem>
#include <optional>

namespace {

using apptest::kGearGreen;
using apptest::kGearLever;

// Keys are the board serial followed by the port part; these share the port part of the first
// board's keys, so they name the same switches on the other board.
constexpr const char* kSecondLever = "5E6F7A8B01000100";  // switch 1 of the second board
constexpr const char* kSecondSwitch3 = "5E6F7A8B01000300";

// Answers the export and import dialogs with fixed choices.
class FakeExchangePrompts : public tracker::IPortExchangePrompts {
public:
    // Records each message and answers Ok, so every prompt is kept and none blocks.
    Answer MessageBox(const std::string& text, Icon, Buttons) override {
        texts.push_back(text);
        return Answer::Ok;
    }
    bool ExportInformation(tracker::ExportInfo& info) override {
        // Keeps what the window offered before redirecting the location to the test folder, so
        // tests can check the caption and function that were asked for.
        asked = info;
        info.location = folder.string();
        return true;
    }
    bool ExportDescription(const std::string&, std::string& description) override {
        description = "Whole overhead";
        return true;
    }
    std::optional<std::filesystem::path> AskOpenFile(const std::string&, const std::filesystem::path&) override {
        // Whatever a test put in openFile, which is nullopt until set.
        return openFile;
    }
    std::optional<std::filesystem::path> AskSaveFile(const std::string&, const std::filesystem::path&,
                                                     const std::string& suggested) override {
        // Saves under the name the window suggests, inside the test folder, so exports land where
        // OnlyExport looks.
        return folder / suggested;
    }

    std::filesystem::path folder;
    std::optional<std::filesystem::path> openFile;
    tracker::ExportInfo asked;
    std::vector<std::string> texts;
};

class ExchangeTest : public apptest::BoundWindowTest {
protected:
    void SetUp() override {
        BoundWindowTest::SetUp();
        exchange.folder = folders.Data() / "exports";
        std::filesystem::create_directories(exchange.folder);
        // The aircraft name set here becomes the first part of exported file names, as in "Dash
        // 8-I-Gear lever.xml".
        mainFrame.Settings().SetString("aircraft", "Dash 8", "");
        // From here on, the window's export and import dialogs go to the fake.
        window->SetExchangePrompts(&exchange);
    }
    tracker::CItemMap::Item Record(const std::string& key) { return mainFrame.Items().Find(key); }
    // The one file in the exports folder; counting every entry fails the test when an export wrote
    // none or more than one.
    std::filesystem::path OnlyExport() {
        std::filesystem::path found;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(exchange.folder)) {
            found = entry.path();
            ++count;
        }
        EXPECT_EQ(count, 1);
        return found;
    }

    FakeExchangePrompts exchange;
};

TEST_F(ExchangeTest, ExportedPortImportsOntoAPortOfAnotherBoard) {
    window->ExportPort(Node(kGearLever));
    EXPECT_EQ(exchange.asked.caption, "Export Information (Input)");
    EXPECT_EQ(exchange.asked.function, "Gear lever");
    const std::filesystem::path file = OnlyExport();
    EXPECT_EQ(file.filename(), "Dash 8-I-Gear lever.xml");

    exchange.openFile = file;
    window->ImportPort(Node(kSecondLever), true);
    const auto imported = Record(kSecondLever);
    EXPECT_EQ(imported->strItemDisplayName, "Gear lever");
    EXPECT_EQ(imported->strDescription, "Main gear");
    EXPECT_EQ(imported->dwFlags, tracker::kFlagVirtualToggle);
    // The actions equal the source port's, and the next line checks that both show as children in
    // the tree.
    EXPECT_EQ(imported->actions, Record(kGearLever)->actions);
    EXPECT_EQ(mainFrame.Tree().Get(Node(kSecondLever))->text, "Gear lever");
    EXPECT_EQ(mainFrame.Tree().Children(Node(kSecondLever)).size(), 2u) << "the actions show in the tree";
    EXPECT_TRUE(window->isWindowModified());

    // One undo step puts the port back as it was.
    ASSERT_EQ(window->UndoStack()->count(), 1);
    window->UndoStack()->undo();
    EXPECT_TRUE(Record(kSecondLever)->actions.empty());
    EXPECT_TRUE(mainFrame.Tree().Children(Node(kSecondLever)).empty());
    // Undo restores the display name as well as the actions.
    EXPECT_NE(mainFrame.Tree().Get(Node(kSecondLever))->text, "Gear lever");
}

TEST_F(ExchangeTest, CopyAndPasteBothVariants) {
    // Both paste actions stay disabled until a copy fills the buffer; keep-name leaves the
    // target's name, and overwrite takes the copied one.
    auto* pasteOverwrite = window->findChild<QAction*>(QStringLiteral("pasteoverwrite"));
    auto* pasteKeepName = window->findChild<QAction*>(QStringLiteral("pastekeepname"));
    EXPECT_FALSE(pasteOverwrite->isEnabled()) << "nothing copied yet";
    // An empty buffer pastes nothing.
    window->PastePort(Node(kSecondLever), true);
    EXPECT_EQ(window->UndoStack()->count(), 0);

    mainFrame.Tree().Select(Node(kGearLever));
    // Copy acts on the tree's selection, so the lever is selected first; the copy is held in
    // memory only.
    window->findChild<QAction*>(QStringLiteral("copyport"))->trigger();
    EXPECT_FALSE(window->CopyBuffer().Empty());
    EXPECT_TRUE(pasteOverwrite->isEnabled());
    EXPECT_TRUE(std::filesystem::is_empty(exchange.folder)) << "a copy writes no file";

    // The target's name before pasting, to check that keep-name leaves it while the description,
    // actions and flags arrive.
    const std::string keptName = mainFrame.Tree().Get(Node(kSecondSwitch3))->text;
    mainFrame.Tree().Select(Node(kSecondSwitch3));
    pasteKeepName->trigger();
    EXPECT_EQ(mainFrame.Tree().Get(Node(kSecondSwitch3))->text, keptName);
    EXPECT_EQ(Record(kSecondSwitch3)->strDescription, "Main gear");
    EXPECT_EQ(Record(kSecondSwitch3)->actions, Record(kGearLever)->actions);
    EXPECT_EQ(Record(kSecondSwitch3)->dwFlags, tracker::kFlagVirtualToggle);

    mainFrame.Tree().Select(Node(kSecondLever));
    pasteOverwrite->trigger();
    EXPECT_EQ(Record(kSecondLever)->strItemDisplayName, "Gear lever");
    EXPECT_EQ(mainFrame.Tree().Get(Node(kSecondLever))->text, "Gear lever");
    // The page shows what was pasted.
    EXPECT_EQ(window->PortPage()->findChild<QLineEdit*>()->text(), QStringLiteral("Gear lever"));

    // Each paste is its own undo step, so two undos take both ports back to no actions.
    EXPECT_EQ(window->UndoStack()->count(), 2);
    window->UndoStack()->undo();
    window->UndoStack()->undo();
    EXPECT_TRUE(Record(kSecondLever)->actions.empty());
    EXPECT_TRUE(Record(kSecondSwitch3)->actions.empty());
}

TEST_F(ExchangeTest, ModuleImportRestoresEveryPortByKeyAndSaysWhatItSkipped) {
    window->ExportModule(ModuleNode(apptest::kFirstSerial));
    const std::filesystem::path file = OnlyExport();
    // One item naming a port no board of this kind has.
    {
        // Exports the first board whole, then adds an item whose key names a port no board of this
        // kind has, so the import must skip exactly one.
        std::string xml = testsupport::ReadFile(file);
        const std::string extra =
            R"(<item displayname="Nowhere" key="0A1B2C3D0F00FF00" flags="0"><description><![CDATA[]]></description><actions/></item>)";
        // Inserted just before the closing items tag, so it becomes the module's last item.
        xml.insert(xml.find("</items>"), extra);
        std::ofstream(file) << xml;
    }
    exchange.openFile = file;
    // Items are placed by the port part of their keys, so the first board's items land on the same
    // ports of the second board.
    window->ImportModule(ModuleNode(apptest::kSecondSerial));
    EXPECT_EQ(Record(kSecondLever)->strItemDisplayName, "Gear lever");
    EXPECT_EQ(Record(kSecondLever)->actions, Record(kGearLever)->actions);
    EXPECT_EQ(Record("5E6F7A8B02000100")->strItemDisplayName, "Gear green");
    // The status text may change only after ImportModule returns, so the test waits up to five
    // seconds for the skipped count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->StatusText().contains(QStringLiteral("skipped 1 item")); }, 5000))
        << window->StatusText().toStdString();

    ASSERT_EQ(window->UndoStack()->count(), 1) << "the whole import is one step";
    window->UndoStack()->undo();
    EXPECT_TRUE(Record(kSecondLever)->actions.empty());
    EXPECT_NE(Record("5E6F7A8B02000100")->strItemDisplayName, "Gear green");
}

TEST_F(ExchangeTest, ContextMenusOfferTheCommandsWithTheirToolTips) {
    QStringList entries;
    // Queued before the menu opens so that it runs while the menu is up: it collects each entry
    // that is not a separator as "text | tooltip" and closes the menu; if no popup is active it
    // does nothing, and the checks below fail.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) entries << action->text() + QStringLiteral(" | ") + action->toolTip();
        }
        menu->close();
    });
    emit window->ModuleView()->ContextMenuRequested(Node(kGearLever), QPoint(10, 10));
    EXPECT_TRUE(entries.contains(QStringLiteral("Export port configuration... | Export this ports configuration.")))
        << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral(
        "Paste port configuration (leave name) | Paste a configuration from memory to this port, leaving the port name")));
}

TEST(ExportDialogsTest, FileNameFollowsTheFunctionAndFilterIsConverted) {
    tracker::ExportInfo info;
    info.caption = "Export Information (Output)";
    info.aircraft = "Dash 8";
    info.directionLetter = 'O';
    info.function = "Gear green";
    app::CExportInfoDlg dialog(info);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export Information (Output)"));
    auto* function = dialog.findChild<QLineEdit*>(QStringLiteral("Function"));
    // The file name field follows the function edit, rebuilt as aircraft-letter-function.xml.
    function->setText(QStringLiteral("Gear safe"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("FileName"))->text(), QStringLiteral("Dash 8-O-Gear safe.xml"));
    EXPECT_EQ(dialog.Info().fileName, "Dash 8-O-Gear safe.xml");
    // The pipe-separated list of description and pattern pairs becomes Qt's ";;" form, and the
    // trailing empty pair is dropped.
    EXPECT_EQ(app::FileDialogFilter("XML File (*.xml)|*.xml|All Files (*.*)|*.*||"),
              QStringLiteral("XML File (*.xml);;All Files (*.*)"));
}

}  // namespace
