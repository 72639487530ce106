// Edit -> Undo / Redo of every kind of edit the window makes.
#include "BoundWindow.h"

#include "app/ActionPage.h"
#include "app/PortPage.h"

#include "tracker/ActionRecord.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QUndoStack>

#include <filesystem>
#include <functional>

namespace {

using apptest::kGearGreen;
using apptest::kGearLever;

// Adds two helpers to the bound window: a baseline save, and a lookup of a port's first action.
class UndoTest : public apptest::BoundWindowTest {
public:
    // Brings every record of the first module into the file once, so that
    // later saves differ only by what the edits change.
    void SaveEverything() {
        const tracker::TreeHandle module = ModuleNode(apptest::kFirstSerial);
        ASSERT_NE(module, 0u);
        // The clear-and-undo pair leaves the data as it was but touches every record, so the
        // following Save writes them all; clearing the stack after it leaves no steps for a case's
        // count check to see.
        window->ClearAllData(module);
        window->UndoStack()->undo();
        window->Save();
        window->UndoStack()->clear();
    }

    tracker::TreeHandle FirstAction(const char* portKey) {
        const auto& actions = mainFrame.Tree().Children(Node(portKey));
        // Returns 0 when the port has no action children; callers pass that straight to the
        // window's edit methods.
        return actions.empty() ? 0 : actions.front();
    }
};

// One named edit; the name feeds SCOPED_TRACE so a failure names its case.
struct EditCase {
    const char* name;
    std::function<void(UndoTest&, app::CMainWindow&)> edit;
};

TEST_F(UndoTest, UndoAndRedoOfEveryEditRestoreTheSavedFileExactly) {
    const EditCase cases[] = {
        {"rename port", [](UndoTest& t, app::CMainWindow& w) { w.RenameItem(t.Node(kGearLever), "Gear handle"); }},
        {"rename module",
         [](UndoTest& t, app::CMainWindow& w) { w.RenameItem(t.ModuleNode(apptest::kFirstSerial), "Pedestal"); }},
        {"rename action",
         [](UndoTest& t, app::CMainWindow& w) { w.RenameItem(t.FirstAction(kGearLever), "Lower the gear"); }},
        {"port page fields",
         [](UndoTest& t, app::CMainWindow& w) {
             // The green LED is selected first so the port page shows it; renaming, typing a
             // description and clicking Inverted must still add up to a single undo step.
             t.mainFrame.Tree().Select(t.Node(kGearGreen));
             auto* name = w.PortPage()->findChild<QLineEdit*>();
             name->selectAll();
             QTest::keyClicks(name, "Gear safe");
             QTest::keyClicks(w.PortPage()->findChild<QPlainTextEdit*>(), "three greens");
             for (auto* button : w.PortPage()->findChildren<QAbstractButton*>()) {
                 if (button->text() == QStringLiteral("Inverted")) button->click();
             }
         }},
        {"action page fields",
         [](UndoTest& t, app::CMainWindow& w) {
             t.mainFrame.Tree().Select(t.FirstAction(kGearLever));
             // The action page is found by action kind and its field by the object name "Offset";
             // a missing field stops the case.
             auto* offset = w.ActionPage(tracker::kActionFsuipcInput)->findChild<QLineEdit*>(QStringLiteral("Offset"));
             ASSERT_NE(offset, nullptr);
             offset->clear();
             QTest::keyClicks(offset, "0BE0");
         }},
        {"add action",
         [](UndoTest& t, app::CMainWindow& w) {
             w.AddAction(t.Node(kGearGreen), tracker::kActionFsuipcOutput, tracker::kDirectionOutput);
         }},
        {"delete action", [](UndoTest& t, app::CMainWindow& w) { w.DeleteAction(t.FirstAction(kGearLever)); }},
        {"clear actions of a module",
         [](UndoTest& t, app::CMainWindow& w) { w.ClearActions(t.ModuleNode(apptest::kFirstSerial)); }},
        {"clear all data",
         [](UndoTest& t, app::CMainWindow& w) { w.ClearAllData(t.ModuleNode(apptest::kFirstSerial)); }},
    };
    // The cases run in sequence over the same data, so the baseline save comes first.
    SaveEverything();
    for (const EditCase& edit : cases) {
        SCOPED_TRACE(edit.name);
        // The cycle per case: edit and save must change the text; undo and save must give back
        // `before` exactly; redo and save must give `after` again.
        const std::string before = SavedText();
        edit.edit(*this, *window);
        ASSERT_EQ(window->UndoStack()->count(), 1) << "one edit is one step";
        EXPECT_TRUE(window->isWindowModified());
        window->Save();
        const std::string after = SavedText();
        ASSERT_NE(after, before);

        window->UndoStack()->undo();
        EXPECT_TRUE(window->isWindowModified());
        window->Save();
        EXPECT_EQ(SavedText(), before);
        // A save after the undo clears the modified mark.
        EXPECT_FALSE(window->isWindowModified());

        window->UndoStack()->redo();
        window->Save();
        EXPECT_EQ(SavedText(), after);

        // Back to the start for the next case.
        window->UndoStack()->undo();
        // Saving and clearing the stack returns both the file and the stack to the baseline the
        // next case expects.
        window->Save();
        window->UndoStack()->clear();
    }
}

TEST_F(UndoTest, UndoShowsTheRestoredStateInTreeAndPage) {
    const tracker::TreeHandle lever = Node(kGearLever);
    mainFrame.Tree().Select(lever);
    // The first line edit on the port page is taken to be the name field.
    auto* name = window->PortPage()->findChild<QLineEdit*>();
    name->selectAll();
    QTest::keyClicks(name, "Handle");
    // Typing updates the tree node's text straight away, not only on save.
    EXPECT_EQ(mainFrame.Tree().Get(lever)->text, "Handle");
    EXPECT_EQ(window->UndoStack()->count(), 1) << "typing into one page is one step";

    window->findChild<QAction*>(QStringLiteral("undo"))->trigger();
    EXPECT_EQ(mainFrame.Tree().Get(lever)->text, "Gear lever");
    EXPECT_EQ(name->text(), QStringLiteral("Gear lever"));
    // Undo reaches the item records as well as the tree and the page.
    EXPECT_EQ(mainFrame.Items().Find(kGearLever)->strItemDisplayName, "Gear lever");

    // Clearing the module's actions removes the lever's two action children; undo must restore
    // both in the tree and in the records, and redo must empty the records again.
    window->ClearActions(ModuleNode(apptest::kFirstSerial));
    EXPECT_TRUE(mainFrame.Tree().Children(lever).empty());
    window->findChild<QAction*>(QStringLiteral("undo"))->trigger();
    ASSERT_EQ(mainFrame.Tree().Children(lever).size(), 2u);
    EXPECT_EQ(mainFrame.Items().Find(kGearLever)->actions.size(), 2u);
    window->findChild<QAction*>(QStringLiteral("redo"))->trigger();
    EXPECT_TRUE(mainFrame.Items().Find(kGearLever)->actions.empty());
}

// A board change carries the edits across the reload, and their steps with
// them; a step asked for while the reload runs waits for it.
TEST_F(UndoTest, ABoardChangeKeepsTheSteps) {
    window->RenameItem(Node(kGearLever), "Handle");
    ASSERT_EQ(window->UndoStack()->count(), 1);
    // Starts a reload; while it runs, the undo trigger must leave the stack index at 1, i.e. still
    // after the rename.
    mainFrame.OnControllerChange();
    ASSERT_TRUE(mainFrame.IsReloading());
    window->findChild<QAction*>(QStringLiteral("undo"))->trigger();
    EXPECT_EQ(window->UndoStack()->index(), 1) << "no step while the records are rebuilt";
    mainFrame.WaitForReload();
    // After the reload the step is still there and the rename survived the rebuild.
    ASSERT_EQ(window->UndoStack()->count(), 1);
    EXPECT_EQ(mainFrame.Tree().Get(Node(kGearLever))->text, "Handle");

    // The step carried across the reload still works both ways, on the tree and on the records.
    window->findChild<QAction*>(QStringLiteral("undo"))->trigger();
    EXPECT_EQ(mainFrame.Tree().Get(Node(kGearLever))->text, "Gear lever");
    EXPECT_EQ(mainFrame.Items().Find(kGearLever)->strItemDisplayName, "Gear lever");
    window->findChild<QAction*>(QStringLiteral("redo"))->trigger();
    EXPECT_EQ(mainFrame.Items().Find(kGearLever)->strItemDisplayName, "Handle");
}

TEST_F(UndoTest, ARefreshClearsTheSteps) {
    window->RenameItem(Node(kGearLever), "Handle");
    window->Save();
    ASSERT_EQ(window->UndoStack()->count(), 1);
    // Unlike a board change, a refresh empties the stack and disables the undo action.
    window->Refresh();
    mainFrame.WaitForReload();
    EXPECT_EQ(window->UndoStack()->count(), 0);
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("undo"))->isEnabled());
}

TEST_F(UndoTest, TitleCarriesTheUnsavedMarkAndSaveSaysWhatItWrote) {
    // "[*]" is Qt's placeholder for the modified mark in a window title.
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("[*]")));
    EXPECT_FALSE(window->isWindowModified());
    window->RenameItem(Node(kGearLever), "Handle");
    EXPECT_TRUE(window->isWindowModified());
    window->Save();
    EXPECT_FALSE(window->isWindowModified());
    // The status is polled because it may be set after Save returns; it must also name the
    // configuration path.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->StatusText().startsWith(QStringLiteral("Saved 1 changed item to ")); }, 5000))
        << window->StatusText().toStdString();
    EXPECT_TRUE(window->StatusText().contains(QString::fromStdString(mainFrame.ConfigPath().string())));
}

TEST_F(UndoTest, AFailedSaveSaysWhyAndKeepsTheMark) {
    window->RenameItem(Node(kGearLever), "Handle");
    // A folder where the file should be: no write can succeed.
    std::filesystem::remove(mainFrame.ConfigPath());
    std::filesystem::create_directory(mainFrame.ConfigPath());
    window->Save();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->StatusText().startsWith(QStringLiteral("Not saved: ")); }, 5000))
        << window->StatusText().toStdString();
    // The reason given must mention the directory.
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("directory"))) << window->StatusText().toStdString();
}

}  // namespace
