/*
 * Drives the main window over a real main frame, with FakePrompts answering every question it
 * asks. Each test first clears the saved profile and initialises the frame on the test's data
 * folder, then builds the window. Status texts posted to the frame from any thread are only
 * queued, and appear in the status line and history bar once the event loop runs. That is why
 * tests call Deliver or wait before checking. Other tests cover tree selection choosing the page
 * shown, and exit, save, rename and module removal writing the frame's configuration file.
 * Options, the tray menu, window layout in the profile and the offered commands are covered too.
 */
#include "BoundWindow.h"
#include "FakePrompts.h"
#include "app/ItemDetailsPage.h"
#include "app/MainWindow.h"
#include "app/ModuleView.h"
#include "app/PortPage.h"
#include "app/StatusHistoryBar.h"
#include "app/SystemTray.h"
#include "app/SettingsDlg.h"
#include "app/UiDispatcher.h"

#include "TestSupport.h"

#include "common/LoggingFlag.h"
#include "frame/MainFrame.h"
#include "platform/UiThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QSettings>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using apptest::FakePrompts;
using List = frame::CStatusHistory::List;
using Answer = common::IUserPrompts::Answer;

class MainWindowTest : public apptest::WindowTest {
protected:
    void SetUp() override {
        // The profile is cleared before the window is built, since a new window restores splitter
        // sizes, placement and the history pane from it.
        QSettings(QStringLiteral("Veltrane Limited"), QStringLiteral("Kestrova KPM")).clear();
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        window = std::make_unique<app::CMainWindow>(mainFrame, prompts);
    }

    // Runs the queued status deliveries.
    static void Deliver() { QCoreApplication::processEvents(); }

    // A module with one modified port, registered as the tracker registers them.
    void AddModuleWithChangedPort() {
        // Each item goes into both the tree and the item store under the same config key, and
        // hTreeItem links the record to its tree node. The module's key is its serial followed by
        // zeros.
        tracker::TreeItemData module;
        module.strItemDisplayName = "Overhead panel";
        module.szModuleSerialNumber = "0A1B2C3D";
        module.szConfigKey = "0A1B2C3D00000000";
        module.enumTreeItemType = tracker::kItemModule;
        module.nType = 13;
        tracker::TreeHandle moduleItem = mainFrame.Tree().InsertItem(0, module.strItemDisplayName, "",
            tracker::TreeImage::Module, tracker::CConfigTree::Position::Sorted, module.szConfigKey);
        module.hTreeItem = moduleItem;
        mainFrame.Items().Put(module.szConfigKey, module);

        tracker::TreeItemData port;
        port.strItemDisplayName = "Landing lights";
        port.szModuleSerialNumber = "0A1B2C3D";
        port.szConfigKey = "0A1B2C3D04000700";
        port.enumTreeItemType = tracker::kItemPort;
        port.nType = 7;
        // The port is marked modified so the frame has unsaved changes, which makes close ask. The
        // two flags are what the exit test expects to find saved as flags="6".
        port.dwFlags = tracker::kFlagFlashSlow | tracker::kFlagInverted;
        port.bModified = true;
        port.hTreeItem = mainFrame.Tree().InsertItem(moduleItem, port.strItemDisplayName, "LED 7",
                                                     tracker::TreeImage::OutputPort, tracker::CConfigTree::Position::Last,
                                                     port.szConfigKey);
        mainFrame.Items().Put(port.szConfigKey, port);
    }

    std::string ConfigText() const {
        return testsupport::ReadFile(mainFrame.ConfigPath());
    }

};

TEST_F(MainWindowTest, StatusTextFromAnotherThreadShowsAndReturnsToReady) {
    // A 50 ms timeout lets the status line return to Ready within the test's 5 s wait.
    window->SetStatusTimeout(50);
    // Level 5 is expected in the error list and not the informational one. Joining before Deliver
    // makes sure the text is queued before the event loop runs.
    std::thread poster([this] { EXPECT_TRUE(mainFrame.PostStatusText(5, "Error caught in %s", "switch handler")); });
    poster.join();
    Deliver();
    EXPECT_EQ(window->StatusText(), "Error caught in switch handler");
    EXPECT_EQ(window->HistoryBar()->Message(List::Errors, 0), "Error caught in switch handler");
    EXPECT_EQ(window->HistoryBar()->Count(List::Informational), 0);
    EXPECT_TRUE(window->StatusTimerActive());

    EXPECT_TRUE(QTest::qWaitFor([&] { return window->StatusText() == "Ready"; }, 5000));
    // Going back to "Ready" is no message of its own.
    EXPECT_EQ(window->HistoryBar()->Count(List::All), 1);
}

TEST_F(MainWindowTest, HistoryListsKeepTheNewest200Messages) {
    // 230 texts at level 2 and then 205 at level 6; row 0 is the newest. All keeps the newest 200
    // of 435, which are error 205 down to error 6 since the errors came last. Informational keeps
    // info 230 down to info 31 (230 − 200 + 1 = 31), and Errors keeps error 205 down to error 6.
    for (int i = 1; i <= 230; ++i) mainFrame.PostStatusText(2, "info %d", i);
    for (int i = 1; i <= 205; ++i) mainFrame.PostStatusText(6, "error %d", i);
    Deliver();
    auto* bar = window->HistoryBar();
    EXPECT_EQ(bar->Count(List::All), 200);
    EXPECT_EQ(bar->Count(List::Informational), 200);
    EXPECT_EQ(bar->Count(List::Errors), 200);
    EXPECT_EQ(bar->Message(List::All, 0), "error 205");
    EXPECT_EQ(bar->Message(List::All, 199), "error 6");
    EXPECT_EQ(bar->Message(List::Informational, 0), "info 230");
    EXPECT_EQ(bar->Message(List::Informational, 199), "info 31");
    EXPECT_EQ(bar->Message(List::Errors, 199), "error 6");
    // The pane shows exactly what the frame's history holds.
    for (List list : {List::All, List::Informational, List::Errors}) {
        const auto& kept = mainFrame.StatusLine().History().Messages(list);
        ASSERT_EQ(kept.size(), 200u);
        for (int row = 0; row < 200; ++row) {
            ASSERT_EQ(bar->Message(list, row).toStdString(), kept[static_cast<std::size_t>(row)]);
        }
    }
}

TEST_F(MainWindowTest, TextsPostedWhileTheWindowClosesAreDropped) {
    // The first post is accepted but only queued. Once the window has closed, new posts are
    // refused and the queued text is dropped when delivered.
    EXPECT_TRUE(mainFrame.PostStatusText(2, "before closing"));  // queued, not yet shown
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(mainFrame.PostStatusText(2, "after closing"));
    Deliver();
    EXPECT_EQ(window->HistoryBar()->Count(List::All), 0);
    EXPECT_NE(window->StatusText(), "before closing");
}

TEST_F(MainWindowTest, PostersOnOtherThreadsCannotReachAClosedWindow) {
    std::atomic<bool> stop {false};
    std::atomic<int> refused {0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        // Four threads post until stopped, odd ones at level 2 and even ones at level 5, counting
        // every refused post.
        posters.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                if (!mainFrame.PostStatusText(t % 2 ? 2 : 5, "thread %d message %d", t, i)) ++refused;
                std::this_thread::sleep_for(std::chrono::microseconds(50));  // a busy board, not a flood
            }
        });
    }
    QTest::qWait(30);
    ASSERT_TRUE(window->close());
    // Texts queued before the close and delivered after it are dropped too.
    const int shown = window->HistoryBar()->Count(List::All);
    QTest::qWait(30);
    stop = true;
    for (auto& poster : posters) poster.join();
    QCoreApplication::processEvents();
    EXPECT_GT(shown, 0);
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(window->HistoryBar()->Count(List::All), shown);
}

TEST_F(MainWindowTest, SelectingAnItemShowsItsPage) {
    AddModuleWithChangedPort();
    // Selecting the module shows the general page titled with its name. The port gets PortPage,
    // and selecting handle 0 returns to the general page with another title.
    mainFrame.Tree().Select(mainFrame.Tree().FindByKey("0A1B2C3D00000000"));
    EXPECT_EQ(window->CurrentPage(), window->Page());
    EXPECT_EQ(window->Page()->Title(), "Overhead panel");
    // A port is edited on its own page.
    mainFrame.Tree().Select(mainFrame.Tree().FindByKey("0A1B2C3D04000700"));
    EXPECT_EQ(window->CurrentPage(), static_cast<QWidget*>(window->PortPage()));
    mainFrame.Tree().Select(0);
    EXPECT_EQ(window->CurrentPage(), window->Page());
    EXPECT_NE(window->Page()->Title(), "Overhead panel");
}

TEST_F(MainWindowTest, ExitWithChangesAsksAndCancelKeepsTheWindow) {
    AddModuleWithChangedPort();
    window->show();
    // Cancel keeps the window open, and no configuration file is written.
    prompts.answers = {Answer::Cancel};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Your configuration has changed.  Do you wish to save your changes?");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(std::filesystem::exists(mainFrame.ConfigPath()));
}

TEST_F(MainWindowTest, ExitWithChangesSavesOnYesAndLeavesTheFileOnNo) {
    AddModuleWithChangedPort();
    // No closes without writing a file. A new window is built on the same frame because the first
    // one has closed. Yes then writes the port's name and flags and leaves nothing unsaved.
    prompts.answers = {Answer::No};
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(std::filesystem::exists(mainFrame.ConfigPath()));

    window = std::make_unique<app::CMainWindow>(mainFrame, prompts);
    prompts.answers = {Answer::Yes};
    EXPECT_TRUE(window->close());
    const std::string saved = ConfigText();
    EXPECT_NE(saved.find("displayname=\"Landing lights\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("flags=\"6\""), std::string::npos) << saved;
    EXPECT_FALSE(mainFrame.HasUnsavedChanges());
}

TEST_F(MainWindowTest, SaveCommandWritesTheChangedItems) {
    AddModuleWithChangedPort();
    // Commands are found by the object names of their actions.
    window->findChild<QAction*>(QStringLiteral("save"))->trigger();
    EXPECT_NE(ConfigText().find("key=\"0A1B2C3D04000700\""), std::string::npos);
    EXPECT_FALSE(mainFrame.HasUnsavedChanges());
    // Nothing left to ask about.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompts.texts.empty());
}

TEST_F(MainWindowTest, AfterASaveTheShownPageNoLongerSaysTheItemChanged) {
    AddModuleWithChangedPort();
    // The module is marked modified too, so its page shows the changed label. saysChanged first
    // runs pending deleteLater deletions, so labels of a page being replaced are gone before the
    // search.
    mainFrame.Items().Update("0A1B2C3D00000000", [](tracker::TreeItemData& record) { record.bModified = true; });
    mainFrame.Tree().Select(mainFrame.Tree().FindByKey("0A1B2C3D00000000"));
    auto saysChanged = [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto* label : window->Page()->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Changed since the last save")) return true;
        }
        return false;
    };
    ASSERT_TRUE(saysChanged());
    window->findChild<QAction*>(QStringLiteral("save"))->trigger();
    EXPECT_FALSE(saysChanged());
}

TEST_F(MainWindowTest, SplitterPositionsAndHistoryPaneComeBackNextTime) {
    window->resize(900, 600);
    window->show();
    // The module view's parent must be the splitter. Its first pane width of 217 and the hidden
    // history pane are stored on close.
    auto* splitter = window->ModuleView()->parentWidget();
    auto* tree = qobject_cast<QSplitter*>(splitter);
    ASSERT_NE(tree, nullptr);
    tree->setSizes({217, 683});
    window->findChild<QAction*>(QStringLiteral("history"))->setChecked(false);
    EXPECT_TRUE(window->HistoryBar()->isHidden());
    ASSERT_TRUE(window->close());

    QSettings profile(QStringLiteral("Veltrane Limited"), QStringLiteral("Kestrova KPM"));
    // The first pane width is stored under Splitter1.x, and the window placement must not be
    // empty.
    EXPECT_EQ(profile.value(QStringLiteral("Splitter1.x")).toInt(), 217);
    EXPECT_FALSE(profile.value(QStringLiteral("WindowPlacement")).toByteArray().isEmpty());

    window = std::make_unique<app::CMainWindow>(mainFrame, prompts);
    window->show();
    auto* again = qobject_cast<QSplitter*>(window->ModuleView()->parentWidget());
    // A new window on the same profile restores the 217-pixel pane and keeps the history pane and
    // its action off.
    EXPECT_EQ(again->sizes().value(0), 217);
    EXPECT_TRUE(window->HistoryBar()->isHidden());
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("history"))->isChecked());
}

TEST_F(MainWindowTest, MinimisingWithoutANotificationAreaJustMinimises) {
    // Without a notification area, minimising creates no tray and does not hide the window.
    if (app::CSystemTray::Available()) GTEST_SKIP() << "this desktop has a notification area";
    window->show();
    window->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Tray(), nullptr);
    EXPECT_FALSE(window->isHidden());
}

TEST_F(MainWindowTest, RenamingAPortInTheTreeKeepsTheNameForTheNextSave) {
    AddModuleWithChangedPort();
    // Saving first leaves the rename below as the only pending change.
    ASSERT_TRUE(mainFrame.SaveConfiguration());
    auto& tree = mainFrame.Tree();
    const auto port = tree.FindByKey("0A1B2C3D04000700");
    const auto action = tree.InsertItem(port, "Action 1 - FSUIPC - Output", "", tracker::TreeImage::OutputAction);
    auto* view = window->ModuleView();
    // Renaming an action item opens no editor; only the port gets one, filled with its current
    // name.
    view->BeginRename(action);
    EXPECT_EQ(view->findChild<QLineEdit*>(), nullptr);
    view->BeginRename(port);
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Landing lights");
    // Clearing the current item ends the edit with no change.
    view->setCurrentItem(nullptr);  // ends the editing without a change

    // Changing the tree item's text must reach both the tree node and the item store record and
    // leave a change pending.
    view->ItemOf(port)->setText(0, QStringLiteral("Taxi lights"));  // what editing in place does
    EXPECT_EQ(tree.Get(port)->text, "Taxi lights");
    EXPECT_EQ(mainFrame.Items().Find("0A1B2C3D04000700")->strItemDisplayName, "Taxi lights");
    EXPECT_TRUE(mainFrame.HasUnsavedChanges());

    // An empty name is put back to the last name, and the record keeps it.
    view->ItemOf(port)->setText(0, QString());  // an empty name is refused
    EXPECT_EQ(view->ItemOf(port)->text(0), "Taxi lights");
    EXPECT_EQ(mainFrame.Items().Find("0A1B2C3D04000700")->strItemDisplayName, "Taxi lights");

    window->findChild<QAction*>(QStringLiteral("save"))->trigger();
    EXPECT_NE(ConfigText().find("displayname=\"Taxi lights\""), std::string::npos) << ConfigText();
    EXPECT_FALSE(mainFrame.HasUnsavedChanges());
}

TEST_F(MainWindowTest, RemovingAMissingModulesDataKeepsTheRestOfTheFile) {
    {
        std::ofstream out(mainFrame.ConfigPath());
        // The file holds two modules. Only the first is added below as a missing module; the other
        // must survive the removal.
        out << "<?xml version=\"1.0\"?>\n<veltranelimited><kestrova><config version=\"2.0\">"
               "<module serial=\"11223344\" displayname=\"Old pedestal\"/>"
               "<module serial=\"55667788\" displayname=\"Glareshield\"/>"
               "</config></kestrova></veltranelimited>\n";
    }
    AddModuleWithChangedPort();  // unsaved changes elsewhere
    tracker::TreeItemData missing;
    missing.strItemDisplayName = "Old pedestal";
    missing.szModuleSerialNumber = "11223344";
    missing.szConfigKey = "1122334400000000";
    missing.enumTreeItemType = tracker::kItemMissingModule;
    const auto item = mainFrame.Tree().InsertItem(0, missing.strItemDisplayName, "",
        tracker::TreeImage::ModuleMissing, tracker::CConfigTree::Position::Sorted, missing.szConfigKey);
    mainFrame.Items().Put(missing.szConfigKey, missing);

    // Cancel leaves both the file and the tree item.
    prompts.answers = {Answer::Cancel};
    window->RemoveModuleData(item);
    EXPECT_NE(ConfigText().find("11223344"), std::string::npos);
    EXPECT_NE(mainFrame.Tree().Get(item), nullptr);

    // No removes the module's data without saving the port change pending elsewhere, then reloads
    // the controllers.
    prompts.answers = {Answer::No};
    window->RemoveModuleData(item);
    EXPECT_TRUE(mainFrame.IsReloading());
    // Removal starts a reload. The history is checked only after the reload ends and its queued
    // messages are delivered.
    mainFrame.WaitForReload();
    Deliver();
    const std::string saved = ConfigText();
    EXPECT_EQ(saved.find("11223344"), std::string::npos) << saved;
    EXPECT_NE(saved.find("displayname=\"Glareshield\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Landing lights"), std::string::npos) << "the user did not want the changes saved";
    // Reopening the controllers posts its own messages too (the simulator link, for one).
    QStringList history;
    for (int row = 0; row < window->HistoryBar()->Count(List::All); ++row) {
        history << window->HistoryBar()->Message(List::All, row);
    }
    EXPECT_TRUE(history.contains("Deleted Old pedestal module data")) << history.join(" | ").toStdString();
    EXPECT_EQ(mainFrame.Tree().Get(item), nullptr);
    EXPECT_EQ(mainFrame.Items().Find("1122334400000000"), nullptr);
    // Once the module's tree item is gone, the selection moves to the tree's first item.
    EXPECT_EQ(mainFrame.Tree().Selection(), mainFrame.Tree().FirstItem());
}

TEST_F(MainWindowTest, TrayIconOffersRestoreAboutAndExit) {
    app::TreeImages images;
    app::CSystemTray tray(images.ProgramIcon());
    QStringList texts;
    for (QAction* action : tray.Menu()->actions()) {
        // Separators are skipped, so only the three commands are compared.
        if (!action->isSeparator()) texts << action->text();
    }
    EXPECT_EQ(texts, QStringList({"Restore", "About", "Exit"}));
    EXPECT_STREQ(app::CSystemTray::kToolTip, "Kestrova Panel Manager");

    QSignalSpy restore(&tray, &app::CSystemTray::RestoreRequested);
    QSignalSpy exit(&tray, &app::CSystemTray::ExitRequested);
    // The first action, Restore, and the last, Exit, must each emit their signal once.
    tray.Menu()->actions().first()->trigger();
    tray.Menu()->actions().last()->trigger();
    EXPECT_EQ(restore.count(), 1);
    EXPECT_EQ(exit.count(), 1);
}

// Runs `step` on the settings dialog once the options command has opened it.
void WhenSettingsDialogOpens(const std::function<void(app::CSettingsDlg&)>& step) {
    // Options opens the dialog modally, so step runs from a queued timer inside that dialog's
    // loop. The ASSERT only returns from the timer's lambda.
    QTimer::singleShot(0, [step] {
        auto* dialog = qobject_cast<app::CSettingsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        step(*dialog);
    });
}

// Logging takes effect as soon as the dialog saves. Changing fsuipcdisabled asks to restart, and a
// No answer keeps the window open.
TEST_F(MainWindowTest, OptionsApplyLoggingAndAskToRestartWhenTheFsuipcSwitchChanges) {
    window->show();
    ASSERT_FALSE(common::CLoggingFlag::LoggingWanted());
    WhenSettingsDialogOpens([](app::CSettingsDlg& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("loggingenabled"))->setChecked(true);
        dialog.findChild<QCheckBox*>(QStringLiteral("fsuipcdisabled"))->setChecked(true);
        dialog.Save();
    });
    prompts.answers = {Answer::No};
    window->Options();
    EXPECT_TRUE(common::CLoggingFlag::LoggingWanted());
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0],
              "For FSUIPC enable/disable setting change to take place you need to restart Kestrova KPM\n\n"
              "Close Kestrova KPM now?");
    EXPECT_TRUE(window->isVisible());

    // Unchanged switch: no question. Logging off again: the flag goes.
    WhenSettingsDialogOpens([](app::CSettingsDlg& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("loggingenabled"))->setChecked(false);
        dialog.Save();
    });
    // With the switch unchanged no question is added, so the count stays 1.
    window->Options();
    EXPECT_FALSE(common::CLoggingFlag::LoggingWanted());
    EXPECT_EQ(prompts.texts.size(), 1u);

    // Changed back and the user agrees: the window closes.
    WhenSettingsDialogOpens([](app::CSettingsDlg& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("fsuipcdisabled"))->setChecked(false);
        dialog.Save();
    });
    prompts.answers = {Answer::Yes};
    // Agreeing to restart closes the window, after which the frame refuses new status texts.
    window->Options();
    EXPECT_EQ(prompts.texts.size(), 2u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(mainFrame.PostStatusText(2, "too late"));
}

TEST_F(MainWindowTest, OnlyCommandsThatWorkAreOffered) {
    QStringList names;
    for (QAction* action : window->findChildren<QAction*>()) {
        // The looks of View -> Application Look are choices, not commands.
        if (!action->objectName().isEmpty() && !action->objectName().startsWith(QStringLiteral("look:"))) {
            names << action->objectName();
        }
    }
    names.sort();
    EXPECT_EQ(names.join(QLatin1Char(',')), "about,checkupdates,clearactions,copyport,downloadimport,exit,history,logicprocessors,md5,options,pastekeepname,"
              "pasteoverwrite,redo,refresh,save,search,undo");
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("copyport"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+C")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("pasteoverwrite"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+V")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("pastekeepname"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("undo"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("redo"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("save"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("search"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("options"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("refresh"))->shortcut(), QKeySequence(QStringLiteral("F5")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("checkupdates"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+U")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("downloadimport"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+D")));
}

}  // namespace
