// The main window on a real X server (an Xvfb of our own): it must paint.
#include "app/MainWindow.h"
#include "app/ModuleView.h"
#include "app/UiDispatcher.h"

#include "EmulatedHidBackend.h"
#include "FakePrompts.h"
#include "TestSupport.h"

#include "device/KestrovaControllers.h"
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
#include <fstream>
#include <optional>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Returns the first executable file with this name in the PATH folders, or nullopt.
// "/usr/bin:/bin" is searched when PATH is unset. An empty entry in PATH gives a path relative to
// the working folder. The <= bound lets a trailing empty entry be tried too.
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
    // An empty variable counts as unset. /proc/self/exe names the running test program.
    const char* folder = std::getenv("KESTROVA_SCREENSHOT_DIR");
    std::filesystem::path base = folder && *folder ? std::filesystem::path(folder)
                                                   : std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return base / "screenshot-main-window.png";
}

// A configured KSV-HIO-128-256 board: a named switch with two actions, a
// named LED that follows an offset, and a second module whose board is absent.
const char* kConfig = R"(<?xml version="1.0"?>
<veltranelimited><kestrova><config version="2.0">
  <module serial="KSV00001" displayname="Overhead panel">
    <items>
      <item displayname="Gear lever" key="KSV0000101000100" flags="8"><description><![CDATA[Main gear lever]]></description>
        <actions>
          <action displayname="Gear down" type="7" direction="1"><data offset="3048" opp="setvalue" offsettype="3" data="16383"/></action>
          <action displayname="Gear up" type="7" direction="0"><data offset="3048" opp="setvalue" offsettype="3" data="0"/></action>
        </actions></item>
      <item displayname="Landing lights" key="KSV0000101000200" flags="0"><description><![CDATA[]]></description><actions/></item>
      <item displayname="Gear down - green" key="KSV0000102000100" flags="0"><description><![CDATA[]]></description>
        <actions>
          <action displayname="Gear fully down" type="10" direction="2"><data name="Gear position" offset="3048" opp="valueon" offsettype="3" min="16383" calculate="#"/></action>
        </actions></item>
    </items>
  </module>
  <module serial="KSV00002" displayname="Pedestal"><items/></module>
</config></kestrova></veltranelimited>)";

// SetUp writes the configuration file before AddBoard binds the board, so the binding meets this
// configuration.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        // Written to the frame's configuration path after Initialise, replacing whatever is there.
        std::ofstream(mainFrame.ConfigPath()) << kConfig;
        mainFrame.SetProgramFolder(testsupport::BinDir());
    }
    void TearDown() override {
        mainFrame.BeginClosing();
        mainFrame.CleanupData();
        ui.Close();
    }

    // Binds the board through the frame, as the program does at start-up.
    void AddBoard() {
        auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
        // Only the first module's board is plugged in; the second module stays without a board.
        backend->Plug(devicetest::MakeBoard(u"KSV00001", 0x03EA, boardemu::BoardProduct::P4103));
        mainFrame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
        mainFrame.OpenControllers();
        auto& tree = mainFrame.Tree();
        const auto gear = tree.FindByKey("KSV0000101000100");
        const auto green = tree.FindByKey("KSV0000102000100");
        ASSERT_NE(gear, 0u);
        ASSERT_NE(green, 0u);
        // Expands the way down to the green LED item and selects its first child, so that part of
        // the tree is open when the window paints.
        tree.Expand(tree.Parent(green));
        tree.Expand(green);
        ASSERT_FALSE(tree.Children(green).empty());
        tree.Select(tree.Children(green).front());
    }

    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    app::UiDispatcher dispatcher {ui};
    apptest::FakePrompts prompts;
    frame::CMainFrame mainFrame {ui, prompts, nullptr};
};

TEST_F(ScreenshotTest, MainWindowPaintsOnAnXServer) {
    // The window exists before AddBoard, so it sees the binding happen as it does at program
    // start.
    app::CMainWindow window(mainFrame, prompts, testsupport::BinDir());
    AddBoard();
    window.resize(1000, 640);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    QTest::qWait(300);  // deliveries and the first paints

    QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    // Grabs from the screen, so the checks run on what the X server shows.
    const QImage shot = screen->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 900);
    EXPECT_GE(shot.height(), 500);

    // A blank (or black) window has one or two colours; a painted one with
    // icons, text and frames has many.
    QSet<QRgb> colours;
    // Samples every second pixel on both axes, a quarter of all pixels, which is enough to tell
    // many colours from one or two.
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
    // Prints the path so the saved picture can be found from the test output.
    std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Returns before any X server is needed when gtest only lists the tests.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // test discovery needs no X server

    const auto xvfb = FindProgram("Xvfb");
    if (!xvfb) {
        std::fprintf(stderr, "Xvfb is not installed (package xvfb)\n");
        return 1;
    }
    // profile lives until main returns, so settings the window writes go to a folder of their own.
    testsupport::TempDir profile;
    ::setenv("XDG_CONFIG_HOME", profile.Path().c_str(), 1);
    // -displayfd: the server picks a free display and tells us its number.
    testsupport::ChildProcess server({*xvfb, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    // With -displayfd 1, the server writes its display number to its standard output, which is
    // read here as the first line.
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
        // The application lives only in this block, so it is destroyed before server and profile
        // go out of scope at return.
        QApplication application(argc, argv);
        // A test that closes its window must not end the application before the remaining tests
        // run.
        QApplication::setQuitOnLastWindowClosed(false);
        code = RUN_ALL_TESTS();
    }
    return code;
}
