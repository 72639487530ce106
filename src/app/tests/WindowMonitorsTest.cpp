// The monitor entries of the tree, their pages and the logic-processor page,
// in the window with a board bound through the frame.
#include "BoundWindow.h"
#include "app/MainWindow.h"
#include "app/PageMonitorFSUIPC.h"
#include "app/PageMonitorInternal.h"
#include "app/PageMonitorSimConnect.h"
#include "app/Pagelogicwizard.h"
#include "app/UiDispatcher.h"

#include "TestSupport.h"

#include "channels/SimConnectClient.h"
#include "device/KestrovaControllers.h"
#include "frame/MainFrame.h"
#include "platform/UiThread.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWizard>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using Answer = common::IUserPrompts::Answer;

// Switch 1 toggles the internal variable "Gear".
const char* kConfig = R"(<?xml version="1.0"?>
<veltranelimited><kestrova><config version="2.0">
  <module serial="0A1B2C3D" displayname="Overhead">
    <items>
      <item displayname="Gear lever" key="0A1B2C3D01000000" flags="0"><description><![CDATA[]]></description><actions>
        <action type="8" direction="1"><data variable="Gear" opp="toggle" value=""/></action>
      </actions></item>
    </items>
  </module>
</config></kestrova></veltranelimited>)";

// Binds `kConfig` to one emulated board with serial 0A1B2C3D, keeps that board for the switch
// presses, and shows the window.
class WindowMonitorsTest : public apptest::WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Bind(kConfig, {u"0A1B2C3D"}));
        board = boards[0];
        window->show();
    }
    QTreeWidgetItem* Row(QTreeWidget* list, const QString& text) {
        // Matches the exact text in column 0 and returns the first row found, or null.
        const auto found = list->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Runs `answer` on the next modal dialog, bounded; the dialog is closed afterwards.
    void OnNextDialog(std::function<void(QWidget*)> answer) {
        // Polls every 20 ms; with no modal up, the counter of 250 runs down, so it gives up after
        // about 5 s (250 × 20 ms). It stops at the first modal found and calls `answer` only if
        // there is one. It must be set up before the call that opens the dialog, because that call
        // does not return while the dialog is up.
        auto* poll = new QTimer(window.get());
        poll->setInterval(20);
        // Shared so the count survives across timer calls inside the copied lambda.
        auto deadline = std::make_shared<int>(250);
        QObject::connect(poll, &QTimer::timeout, [poll, deadline, answer] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog && --*deadline > 0) return;
            poll->stop();
            poll->deleteLater();
            if (dialog) answer(dialog);
        });
        poll->start();
    }

    std::shared_ptr<boardemu::BoardEmulator> board;
};

TEST_F(WindowMonitorsTest, MonitorEntriesCarryTheirKeysAndKindsAndOpenTheirPages) {
    const struct {
        const char* key;
        std::int32_t kind;
        const char* text;
    } monitors[] = {{"80080001", 6, "FSUIPC Offset Monitor"},
                    {"80080003", 7, "Internal Variables Monitor"},
                    {"80080004", 8, "SimConnect Monitor"}};
    // For each monitor: its key is in the tree, its text and kind are right, and selecting it
    // shows the page registered for that kind.
    for (const auto& monitor : monitors) {
        const tracker::TreeHandle item = mainFrame.Tree().FindByKey(monitor.key);
        ASSERT_NE(item, 0u) << monitor.key;
        EXPECT_EQ(mainFrame.Tree().Get(item)->text, monitor.text);
        EXPECT_EQ(mainFrame.Tree().Get(item)->ownData.enumTreeItemType, monitor.kind);
        mainFrame.Tree().Select(item);
        EXPECT_EQ(window->CurrentPage(), window->KindPage(monitor.kind)) << monitor.text;
        EXPECT_NE(window->CurrentPage(), nullptr);
    }
    // Kinds 6, 7 and 8 must be served by the three monitor page classes.
    EXPECT_NE(qobject_cast<app::CPageMonitorFSUIPC*>(window->KindPage(6)), nullptr);
    EXPECT_NE(qobject_cast<app::CPageMonitorInternal*>(window->KindPage(7)), nullptr);
    EXPECT_NE(qobject_cast<app::CPageMonitorSimConnect*>(window->KindPage(8)), nullptr);
}

TEST_F(WindowMonitorsTest, LogicProcessorPageOpensFromTheViewMenu) {
    auto* command = window->findChild<QAction*>(QStringLiteral("logicprocessors"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    EXPECT_NE(qobject_cast<app::CPagelogicwizard*>(window->CurrentPage()), nullptr);
}

TEST_F(WindowMonitorsTest, InternalMonitorFollowsASwitchPress) {
    mainFrame.Tree().Select(mainFrame.Tree().FindByKey("80080003"));
    auto* page = qobject_cast<app::CPageMonitorInternal*>(window->CurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Refreshing());
    // Reads column 1 of the variable's row, or an empty string when the row is missing.
    auto value = [&](const char* name) {
        QTreeWidgetItem* row = Row(page->List(), QString::fromLatin1(name));
        return row ? row->text(1) : QString();
    };
    // Before any press the variable reads -1; the first press brings 0, and an off-then-on press
    // brings 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return value("Gear") == "-1"; }, 5000)) << value("Gear").toStdString();
    board->SetSwitch(1, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return value("Gear") == "0"; }, 5000)) << value("Gear").toStdString();
    board->SetSwitch(1, false);
    board->SetSwitch(1, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return value("Gear") == "1"; }, 5000)) << value("Gear").toStdString();

    // Hidden, the page stops refreshing.
    mainFrame.Tree().Select(mainFrame.Tree().FindByKey("80080004"));
    EXPECT_FALSE(page->Refreshing());
}

TEST_F(WindowMonitorsTest, InternalMonitorCreatesAndUpdatesVariables) {
    mainFrame.Tree().Select(mainFrame.Tree().FindByKey("80080003"));
    auto* page = qobject_cast<app::CPageMonitorInternal*>(window->CurrentPage());
    ASSERT_NE(page, nullptr);

    // "&Update" with nothing selected.
    page->List()->clearSelection();
    page->UpdateSelected();
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts.back(), "Please select an internal variable item first.");

    // "gear" is refused although the configuration names "Gear", so the name check ignores case;
    // the new "Flaps" starts at -1.
    EXPECT_FALSE(page->CreateVariable("gear"));
    EXPECT_EQ(prompts.texts.back(), "A variable with this name (gear) already exists.\n");
    EXPECT_TRUE(page->CreateVariable("Flaps"));
    EXPECT_EQ(mainFrame.Variables().GetVariable("Flaps"), -1);
    QTreeWidgetItem* flaps = Row(page->List(), "Flaps");
    ASSERT_NE(flaps, nullptr);

    page->List()->setCurrentItem(flaps);
    QString shownName;
    OnNextDialog([&](QWidget* dialog) {
        // The dialog must show the chosen variable's name and accept a new value of 15, which
        // reaches both the variables and the row.
        shownName = dialog->findChild<QLabel*>(QStringLiteral("Name"))->text();
        dialog->findChild<QLineEdit*>(QStringLiteral("Value"))->setText("15");
        static_cast<QDialog*>(dialog)->accept();
    });
    page->UpdateSelected();
    EXPECT_EQ(shownName, "Flaps");
    EXPECT_EQ(mainFrame.Variables().GetVariable("Flaps"), 15);
    EXPECT_EQ(flaps->text(1), "15");
}

TEST_F(WindowMonitorsTest, LogicProcessorPageRunsTheWizardAndManagesItsList) {
    window->ShowLogicProcessors();
    auto* page = qobject_cast<app::CPagelogicwizard*>(window->CurrentPage());
    ASSERT_NE(page, nullptr);

    QString title;
    int firstPage = 0;
    // New must open the wizard with its title and first page id; the dialog is rejected at once.
    OnNextDialog([&](QWidget* dialog) {
        title = dialog->windowTitle();
        firstPage = static_cast<QWizard*>(dialog)->currentId();
        static_cast<QDialog*>(dialog)->reject();
    });
    page->New();
    EXPECT_EQ(title, "New Logic Processor Wizard");
    EXPECT_EQ(firstPage, 107);

    // Rows with a processor: modify runs the wizard without its welcome.
    for (const char* name : {"Gear horn", "Flap warning"}) {
        // Rows are added by hand with the processor's name in the UserRole data of column 0.
        auto* row = new QTreeWidgetItem(page->List(), {QString::fromLatin1(name)});
        row->setData(0, Qt::UserRole, QString::fromLatin1(name));
    }
    page->List()->setCurrentItem(page->List()->topLevelItem(1));
    OnNextDialog([&](QWidget* dialog) {
        title = dialog->windowTitle();
        firstPage = static_cast<QWizard*>(dialog)->currentId();
        static_cast<QDialog*>(dialog)->reject();
    });
    page->Modify();
    EXPECT_EQ(title, "Modify Logic Processor Wizard");
    // Modify opens the wizard at a different first page id and with its own title.
    EXPECT_EQ(firstPage, 13001);

    page->List()->topLevelItem(0)->setSelected(true);
    page->List()->topLevelItem(1)->setSelected(true);
    prompts.texts.clear();
    page->Export();
    page->ExportAll();
    page->ImportFile("/tmp/logic.xml");
    // With both rows selected, Export yields one line and ExportAll one per row; ImportFile
    // reports the path it was given.
    EXPECT_EQ(prompts.texts, (std::vector<std::string> {"Exporting Gear horn\n", "Exporting Gear horn\n",
                                                        "Exporting Flap warning\n", "Importing /tmp/logic.xml\n"}));

    prompts.texts.clear();
    page->List()->setCurrentItem(page->List()->topLevelItem(1));
    // Answers are used in order: the first Delete is declined and keeps both rows, the second
    // removes the current row; both ask about "Flap warning".
    prompts.answers = {Answer::No, Answer::Yes};
    page->Delete();
    EXPECT_EQ(page->List()->topLevelItemCount(), 2);
    page->Delete();
    ASSERT_EQ(page->List()->topLevelItemCount(), 1);
    EXPECT_EQ(page->List()->topLevelItem(0)->text(0), "Gear horn");
    EXPECT_EQ(prompts.texts, (std::vector<std::string> {"Are you sure you wish to delete Flap warning\n",
                                                        "Are you sure you wish to delete Flap warning\n"}));
}

TEST(SimConnectMonitorTest, SaysWhetherSimConnectCanBeReached) {
    testsupport::TempDir empty;
    struct Case {
        bool enabled;
        std::filesystem::path folder;
        const char* text;
    };
    // Enabled with an empty folder is not detected, enabled with the binary folder is present, and
    // disabled reports disabled; the list stays empty and its column 1 header reads "Current
    // Value".
    const Case cases[] = {{true, empty.Path(), app::CPageMonitorSimConnect::kNotDetected},
                          {true, testsupport::BinDir(), app::CPageMonitorSimConnect::kPresent},
                          {false, testsupport::BinDir(), app::CPageMonitorSimConnect::kDisabled}};
    for (const Case& c : cases) {
        channels::SimConnectClient client("Kestrova KPM", c.enabled, c.folder);
        app::CPageMonitorSimConnect page([&] { return &client; });
        page.show();
        EXPECT_EQ(page.StateText(), c.text) << c.folder;
        EXPECT_EQ(page.List()->topLevelItemCount(), 0);
        EXPECT_EQ(page.List()->headerItem()->text(1), "Current Value");
    }
    // A provider that returns no client also reports not detected.
    app::CPageMonitorSimConnect none([] { return nullptr; });
    none.show();
    EXPECT_EQ(none.StateText(), app::CPageMonitorSimConnect::kNotDetected);
}

}  // namespace
