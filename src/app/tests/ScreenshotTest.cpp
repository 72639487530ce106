// The main window on a real X server (an Xvfb of our own): it must paint.
#include "app/MainWindow.h"
#include "app/ModuleView.h"
#include "app/UiDispatcher.h"

#include "FakePrompts.h"
#include "TestSupport.h"

#include "frame/MainFrame.h"
#include "platform/UiThread.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using tracker::CConfigTree;
using tracker::TreeImage;

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// Where the picture goes: $KESTROVA_SCREENSHOT_DIR, else beside the test program.
std::filesystem::path ScreenshotPath() {
    const char* folder = std::getenv("KESTROVA_SCREENSHOT_DIR");
    std::filesystem::path base = folder && *folder ? std::filesystem::path(folder)
                                                   : std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return base / "screenshot-main-window.png";
}

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mainFrame.Initialise(folders.Data())); }
    void TearDown() override {
        mainFrame.BeginClosing();
        ui.Close();
    }

    // Inserts a node registered in the item map, as the tracker registers modules and ports.
    tracker::TreeHandle Register(tracker::TreeHandle parent, tracker::TreeItemData data, TreeImage image) {
        auto& tree = mainFrame.Tree();
        const auto handle = tree.InsertItem(parent, data.strItemDisplayName, data.strToolTip, image,
                                            CConfigTree::Position::Sorted, data.szConfigKey);
        data.hTreeItem = handle;
        data.hParentItem = parent;
        mainFrame.Items().Put(data.szConfigKey, data);
        return handle;
    }

    static tracker::TreeItemData Item(const std::string& name, const std::string& tip, const std::string& key,
                                      int kind, int portType) {
        tracker::TreeItemData data;
        data.strItemDisplayName = name;
        data.strToolTip = tip;
        data.szModuleSerialNumber = "0BADFEED";
        data.szConfigKey = key;
        data.enumTreeItemType = kind;
        data.nType = portType;
        return data;
    }

    // A KSV-HIO-128-256 board laid out as the tracker lays one out: module,
    // port groups, named ports with actions.
    void AddBoard() {
        auto& tree = mainFrame.Tree();
        auto root = tree.InsertItem(0, "Kestrova Controllers", "Connected controllers", TreeImage::Root);
        auto moduleItem = Item("Overhead panel", "Kestrova Board - 128 Inputs / 256 Outputs", "0BADFEED00000000",
                               tracker::kItemModule, 13);
        moduleItem.nModuleProductID = 0x4103;
        auto module = Register(root, moduleItem, TreeImage::Module);
        auto switches = Register(module, Item("Switches", "", "0BADFEED01999900", tracker::kItemPortGroup, 8),
                                 TreeImage::PortGroup);
        auto gearItem = Item("Gear lever", "Switch 1", "0BADFEED01010100", tracker::kItemPort, 8);
        gearItem.strDescription = "Main gear lever: down lowers the gear, up raises it.";
        gearItem.dwFlags = tracker::kFlagVirtualToggle;
        for (int direction : {tracker::kDirectionDown, tracker::kDirectionUp}) {
            tracker::ActionRecord action;
            action.strDisplayName = direction == tracker::kDirectionDown ? "Gear down" : "Gear up";
            action.nType = tracker::kActionFsuipcInput;
            action.nDirection = direction;
            gearItem.actions.push_back(action);
        }
        auto gear = Register(switches, gearItem, TreeImage::InputPort);
        tree.InsertItem(gear, "Gear down", "", TreeImage::InputAction);
        tree.InsertItem(gear, "Gear up", "", TreeImage::InputAction);
        Register(switches, Item("Landing lights", "Switch 2", "0BADFEED01010200", tracker::kItemPort, 8),
                 TreeImage::InputPort);
        for (int i = 3; i <= 6; ++i) {
            Register(switches, Item("Switch " + std::to_string(i), "", "0BADFEED0101030" + std::to_string(i),
                                    tracker::kItemPort, 8), TreeImage::InputPort);
        }
        auto leds = Register(module, Item("LEDs", "", "0BADFEED00999900", tracker::kItemPortGroup, 4),
                             TreeImage::PortGroup);
        auto green = Register(leds, Item("Gear down - green", "LED 1", "0BADFEED04000100", tracker::kItemPort, 4),
                              TreeImage::OutputPort);
        tree.InsertItem(green, "Action 1 - FSUIPC - Output", "", TreeImage::OutputAction);
        Register(leds, Item("LED 2", "LED 2", "0BADFEED04000200", tracker::kItemPort, 4), TreeImage::OutputPort);
        tree.InsertItem(root, "Pedestal (not connected)", "Configured module whose board is missing",
                        TreeImage::ModuleMissing, CConfigTree::Position::Sorted);
        tree.Expand(root);
        tree.Expand(module);
        tree.Expand(switches);
        tree.Expand(gear);
        tree.Expand(leds);
        tree.Select(module);
    }

    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    app::UiDispatcher dispatcher {ui};
    apptest::FakePrompts prompts;
    frame::CMainFrame mainFrame {ui, prompts, nullptr};
};

TEST_F(ScreenshotTest, MainWindowPaintsOnAnXServer) {
    AddBoard();
    app::CMainWindow window(mainFrame, prompts, testsupport::BinDir());
    window.resize(1000, 640);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    mainFrame.PostStatusText(2, "Kestrova - Loading Overhead panel...");
    mainFrame.PostStatusText(5, "Unable to open FSUIPC connection");
    mainFrame.PostStatusText(2, "Interfaces loaded.");
    QTest::qWait(300);  // deliveries and the first paints

    QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QImage shot = screen->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 900);
    EXPECT_GE(shot.height(), 500);

    // A blank (or black) window has one or two colours; a painted one with
    // icons, text and frames has many.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 30) << "the window looks blank";

    // The tree's own area holds drawn rows, not just its background.
    const QRect treeArea(window.ModuleView()->viewport()->mapTo(&window, QPoint(0, 0)),
                         window.ModuleView()->viewport()->size());
    const QImage tree = shot.copy(treeArea);
    QSet<QRgb> treeColours;
    for (int y = 0; y < tree.height(); ++y) {
        for (int x = 0; x < tree.width(); ++x) treeColours.insert(tree.pixel(x, y));
    }
    EXPECT_GT(treeColours.size(), 10) << "the tree shows nothing";

    const auto path = ScreenshotPath();
    EXPECT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
    std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // test discovery needs no X server

    const auto xvfb = FindProgram("Xvfb");
    if (!xvfb) {
        std::fprintf(stderr, "Xvfb is not installed (package xvfb)\n");
        return 1;
    }
    testsupport::TempDir profile;
    ::setenv("XDG_CONFIG_HOME", profile.Path().c_str(), 1);
    // -displayfd: the server picks a free display and tells us its number.
    testsupport::ChildProcess server({*xvfb, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    const auto display = server.ReadLine(20s);
    if (!display) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", (":" + *display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    int code = 0;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        code = RUN_ALL_TESTS();
    }
    return code;
}
