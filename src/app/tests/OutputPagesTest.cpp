// The avionics output pages in the window, against a board served by
// ksv-board and a running ksv-sim: what each page saves, and that the saved
// output follows the simulator.
#include "FakePrompts.h"
#include "KsvSim.h"
#include "app/AvionicsOutputPages.h"
#include "app/MainWindow.h"
#include "app/ModuleView.h"
#include "app/UiDispatcher.h"

#include "TestSupport.h"

#include "channels/avionics/AvionicsIniReader.h"
#include "channels/avionics/SysVarReader.h"
#include "common/Xml.h"
#include "frame/MainFrame.h"
#include "platform/UiThread.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTimer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The serial the board tool is started with in SetUp, so it is also the prefix of every tree key
// that LedKey builds.
constexpr const char* kSerial = "0A1B2C3D";

// Builds the tree key of an LED output: the serial, then "02", then the number in four digits,
// then "00". LedKey(1) gives "0A1B2C3D02000100", which is 16 characters and fits the 32-byte
// buffer with room to spare.
std::string LedKey(int number) {
    char key[32];
    std::snprintf(key, sizeof key, "%s02%04d00", kSerial, number);
    return key;
}

std::string Bin(const std::string& name) { return (testsupport::BinDir() / name).string(); }

// Runs a command-line tool and returns its standard output, with one "\n" per line read. Reading
// stops at the first ReadLine that yields nothing within 10 s. A non-zero exit is a test failure
// that names argv[1], so argv needs at least two entries or at() throws.
std::string RunTool(const std::vector<std::string>& argv) {
    testsupport::ChildProcess tool(argv);
    std::string out;
    while (auto line = tool.ReadLine(10s)) out += *line + "\n";
    EXPECT_EQ(tool.Wait(10s), 0) << argv.at(1);
    return out;
}

// The named variable of a package's data file beside the program.
ChooserItem DataFileItem(std::int32_t outputType, const std::string& name) {
    // The data file is found through the output type's channel. The system-variable reader handles
    // that one type, and the output-direction ini reader handles every other type. A name that is
    // not found is a failure, and the empty item returned lets the case run on to its later
    // checks.
    const auto& channel = app::AvionicsChannelOf(outputType);
    const auto path = testsupport::BinDir() / channel.szDataFile;
    const ChooserList list = outputType == tracker::kActionPmSystemsOutput
                                           ? avionics::ReadSysVar(path)
                                           : avionics::ReadAvionicsIni(path, avionics::ChooserDirection::Output);
    for (const auto& item : list.items) {
        if (item.szName == name) return item;
    }
    ADD_FAILURE() << name << " is not in " << channel.szDataFile;
    return {};
}

// One row of the first test: the output type, the variable chosen from the data file, the LED
// whose port gets the action, the data attributes expected in the saved file, and the simulator
// write that should light that LED.
struct OutputCase {
    std::int32_t type;
    const char* variable;
    int led;
    // The saved data element's attributes.
    std::map<std::string, std::string> saved;
    // What `ksv-sim set` writes to light the LED.
    const char* offset;
    const char* offsetType;
    const char* value;
};

// Members are built in declaration order, so ui exists before dispatcher and mainFrame use it.
// SetUp starts the board server and waits for it before the frame opens its controllers.
class OutputPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears this QSettings store so that settings kept by an earlier run cannot change what
        // the window shows.
        QSettings(QStringLiteral("Veltrane Limited"), QStringLiteral("Kestrova KPM")).clear();
        ASSERT_TRUE(sim.Running());
        boardServer = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string> {Bin("ksv-board"), "serve", std::string("4103:") + kSerial});
        std::optional<std::string> line;
        // Skips any lines before "ready". The loop also ends when ReadLine times out or the output
        // ends, and the assertion below catches that case.
        while ((line = boardServer->ReadLine(10s)) && *line != "ready") {
        }
        ASSERT_TRUE(line.has_value()) << "ksv-board serve did not get ready";
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        mainFrame.Settings().SetInt("fsuipcreadinterval", 50, "");
        mainFrame.SetProgramFolder(testsupport::BinDir());
        window = std::make_unique<app::CMainWindow>(mainFrame, prompts, testsupport::BinDir());
        mainFrame.OpenControllers();
        // Exactly one tracker means the single served board was found.
        ASSERT_EQ(mainFrame.TrackerCount(), 1u);
    }
    void TearDown() override {
        // The window was built on mainFrame, so it is destroyed first, before the frame starts
        // closing.
        window.reset();
        mainFrame.BeginClosing();
        mainFrame.CleanupData();
        ui.Close();
    }
    // Polls the board state for up to 10 s until the LED number appears in the JSON "lit_leds"
    // array. The 12 characters skipped are the length of "\"lit_leds\":[". Wrapping the list in
    // commas makes the match exact: with "lit_leds":[1,13] the list ",1,13," holds ",1," but not
    // ",3,".
    bool LedLit(int led) {
        const std::string needle = std::to_string(led);
        return QTest::qWaitFor(
            [&] {
                const std::string state = RunTool({Bin("ksv-board"), "state", kSerial, "--json"});
                const auto at = state.find("\"lit_leds\":[");
                if (at == std::string::npos) return false;
                const std::string list = "," + state.substr(at + 12, state.find(']', at) - at - 12) + ",";
                return list.find("," + needle + ",") != std::string::npos;
            },
            10000);
    }

    testsupport::IsolatedFolders folders;
    fsuipc::test::KsvSim sim;
    std::unique_ptr<testsupport::ChildProcess> boardServer;
    platform::UiThread ui;
    app::UiDispatcher dispatcher {ui};
    apptest::FakePrompts prompts;
    frame::CMainFrame mainFrame {ui, prompts, nullptr};
    std::unique_ptr<app::CMainWindow> window;
};

TEST_F(OutputPagesTest, EachPageSavesItsTypesFieldsAndTheOutputFollowsTheSimulator) {
    const std::map<std::string, std::string> common = {{"sleep", "0"}, {"min", "0"}, {"max", "0"}, {"calculate", ""}};
    // insert leaves existing keys alone, so a case's own entries win over the common ones.
    auto with = [&](std::map<std::string, std::string> own) {
        own.insert(common.begin(), common.end());
        return own;
    };
    // The saved offset is the decimal form of the offset the simulator writes: 0x66D0 is 26320,
    // 0x5310 is 21264 and 0x540C is 21516. Each value written has only the bit numbered by the
    // saved data set: 2 is 1<<1 and 4 is 1<<2.
    const OutputCase cases[] = {
        {tracker::kActionAstOutput, "Master Warning", 1,
         with({{"name", "Master Warning"}, {"offset", "26320"}, {"opp", "bit"}, {"offsettype", "1"}, {"data", "1"},
               {"bit", "1"}}),
         "0x66D0", "Byte", "2"},
        {tracker::kActionSimAvionicsFsuipcOutput, "MCP VNAV", 2,
         with({{"name", "MCP VNAV"}, {"offset", "21264"}, {"opp", "bit"}, {"offsettype", "1"}, {"data", "1"},
               {"bit", "1"}}),
         "0x5310", "Byte", "2"},
        {tracker::kActionPmSystemsOutput, "MCP_LNAV", 3,
         with({{"name", "MCP_LNAV"}, {"offset", "21516"}, {"opp", "bit"}, {"offsettype", "1"}, {"data", "2"},
               {"bit", "1"}}),
         "0x540C", "Byte", "4"},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.variable);
        // Each case uses its own LED port, so each port ends up with exactly one action, as the
        // node count below requires.
        const tracker::TreeHandle port = mainFrame.Tree().FindByKey(LedKey(c.led));
        ASSERT_NE(port, 0u);
        ASSERT_TRUE(window->AddAction(port, c.type, tracker::kDirectionOutput));
        app::CActionPage* page = window->ActionPage(c.type);
        ASSERT_EQ(window->CurrentPage(), page);
        const ChooserItem item = DataFileItem(c.type, c.variable);
        // Two page classes offer Choose; a page that is neither fails the assertion below.
        if (auto* light = qobject_cast<app::CAvionicsLightOutputPage*>(page)) {
            light->Choose(item);
        } else {
            auto* pm = qobject_cast<app::CPageActionOutputpmSystems*>(page);
            ASSERT_NE(pm, nullptr);
            pm->Choose(item);
        }
        ASSERT_TRUE(mainFrame.SaveConfiguration());

        // Reads back the file that SaveConfiguration wrote, so the checks are on what was saved
        // and not on memory.
        xml::Document saved = xml::ParseFile(mainFrame.ConfigPath());
        const auto actions = xml::NodeSet(saved.get(), "//item[@key=\"" + LedKey(c.led) + "\"]/actions/action");
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(xml::AttrText(actions[0], "type"), std::to_string(c.type));
        EXPECT_EQ(xml::AttrText(actions[0], "direction"), "2");
        xmlNode* data = xml::FirstNode(actions[0], "data");
        ASSERT_NE(data, nullptr);
        std::map<std::string, std::string> attributes;
        // Collects every attribute of the data element, so the comparison below fails on an extra
        // attribute as well as on a missing or different one.
        for (xmlAttr* attribute = data->properties; attribute; attribute = attribute->next) {
            attributes[reinterpret_cast<const char*>(attribute->name)] =
                xml::AttrText(data, reinterpret_cast<const char*>(attribute->name));
        }
        EXPECT_EQ(attributes, c.saved);

        // stoul with base 16 accepts the "0x" prefix of the case's offset text.
        sim.Set(std::stoul(c.offset, nullptr, 16), c.offsetType, c.value);
        EXPECT_TRUE(LedLit(c.led)) << "LED " << c.led << " stayed dark";
    }
}

TEST_F(OutputPagesTest, ChooseButtonOpensThePackagesChooserAndTakesTheSelectedVariable) {
    const struct {
        std::int32_t type;
        const char* caption;
        const char* variable;
        std::int32_t offset;
        std::int32_t data;
    } cases[] = {{tracker::kActionAstOutput, "Aircraft Simulator Technologies", "Master Warning", 0x66D0, 1},
                 {tracker::kActionSimAvionicsFsuipcOutput, "Sim-Avionics", "MCP VNAV", 0x5310, 1},
                 {tracker::kActionPmSystemsOutput, "pmSystems", "MCP_LNAV", 0x540C, 2}};
    // Starts at 10 so the pre-increment gives ports 11, 12 and 13, one per case, which keeps each
    // port at a single action.
    int led = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const tracker::TreeHandle port = mainFrame.Tree().FindByKey(LedKey(++led));
        ASSERT_TRUE(window->AddAction(port, c.type, tracker::kDirectionOutput));
        app::CActionPage* page = window->ActionPage(c.type);
        QString caption;
        // Bounded: the check runs on the dialog's own event loop, or gives up.
        auto* poll = new QTimer(window.get());
        poll->setInterval(20);
        int tries = 250;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Decrements before testing, so the 250th tick without a modal widget stops the timer.
            if (!dialog && --tries > 0) return;
            poll->stop();
            poll->deleteLater();
            if (!dialog) return;
            caption = dialog->windowTitle();
            auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("Search"));
            auto* select = dialog->findChild<QPushButton*>(QStringLiteral("Select"));
            if (search && select) {
                QTest::keyClicks(search, QString::fromLatin1(c.variable));
                select->click();
            } else {
                ADD_FAILURE() << "not the chooser: " << caption.toStdString();
            }
            // If Select did not close the dialog, rejecting it ends the modal loop so the click
            // returns.
            if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
        });
        poll->start();
        page->findChild<QPushButton*>(QStringLiteral("ChooseVariable"))->click();
        EXPECT_TRUE(caption.startsWith(QString::fromLatin1(c.caption))) << caption.toStdString();
        EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("VariableName"))->text(), c.variable);
        // The stored item shows that the choice reached the frame's record, not only the page's
        // fields.
        const auto stored = mainFrame.Items().Find(LedKey(led));
        ASSERT_TRUE(stored && stored->actions.size() == 1);
        EXPECT_EQ(stored->actions[0].strOffsetName, c.variable);
        EXPECT_EQ(stored->actions[0].nOffset, c.offset);
        EXPECT_EQ(stored->actions[0].nData, c.data);
        EXPECT_TRUE(stored->actions[0].bBit);
    }
}

TEST_F(OutputPagesTest, AddOutputActionOffersEveryOutputTypeWithAPage) {
    const tracker::TreeHandle port = mainFrame.Tree().FindByKey(LedKey(1));
    ASSERT_NE(port, 0u);
    QStringList offered;
    // A zero-delay timer fires once the context menu's own event loop runs. It collects the
    // entries of the "Add output action" submenu and closes the menu so the emit below returns.
    // With no active popup nothing is collected, and the list comparison fails.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) {
            if (action->menu() && action->text() == QStringLiteral("Add output action")) {
                for (QAction* entry : action->menu()->actions()) offered << entry->text();
            }
        }
        menu->close();
    });
    emit window->ModuleView()->ContextMenuRequested(port, QPoint(10, 10));
    EXPECT_EQ(offered, (QStringList {"FSUIPC", "Internal variable", "pmSystems", "Aircraft Simulation Technology",
                                     "Sim-Avionics FSUIPC"}));
    // Every offered type must also have a page in the window.
    for (const std::int32_t type : {10, 11, 12, 17, 21}) EXPECT_NE(window->ActionPage(type), nullptr) << type;
}

}  // namespace
