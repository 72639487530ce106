// The shell's "Check for software updates" (Ctrl+U) and "Download Import
// Files" (Ctrl+D) against a local server, with the real libraries loaded from
// beside the program.
#include "BoundWindow.h"
#include "FakePrompts.h"
#include "app/MainWindow.h"
#include "app/UiDispatcher.h"
#include "app/UpdateCommands.h"

#include "ArchiveMaker.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

#include "common/StatusStrings.h"
#include "frame/MainFrame.h"
#include "platform/UiThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using apptest::FakePrompts;
using nettest::TestHttpServer;

// The request path the update check sends to the local server; each case serves its answer here.
const char* kVersionPath = "/product/checkupdates.php?module=KestrovaKPM.version";

// Runs `step` on every turn of the event loop while a modal dialog is up,
// until it returns true.
class ModalDriver {
public:
    // A 20 ms timer calls `step` with whatever modal widget is active and stops once `step`
    // returns true. The timer lives in the driver, so it stops at the latest when the driver goes
    // out of scope.
    explicit ModalDriver(std::function<bool(QWidget*)> step) : mStep(std::move(step)) {
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && mStep(modal)) mTimer.stop();
        });
        mTimer.start(20);
    }

private:
    std::function<bool(QWidget*)> mStep;
    QTimer mTimer;
};

bool ClickMessageBoxButton(QWidget* modal, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // Returns false when the modal is not a message box or lacks the button, so a driver keeps
    // waiting until the right box appears.
    if (!box || !box->button(which)) return false;
    box->button(which)->click();
    return true;
}

// The servers and the cache folder are in place before the frame starts and
// stay until it has gone.
struct UpdateServers : virtual apptest::IsolatedTest {
    TestHttpServer server;
    testsupport::TempDir cache;
    // Point the cache at the temporary folder and both the update and import addresses at the
    // local server; declared after `server` and `cache` so those already exist when these read
    // from them.
    testsupport::ScopedEnv cacheEnv {"XDG_CACHE_HOME", cache.Path().string()};
    testsupport::ScopedEnv urlEnv {"KESTROVA_UPDATE_URL", server.Url()};
    testsupport::ScopedEnv importEnv {"KESTROVA_IMPORT_URL", server.Url()};
};

class UpdateCommandsTest : protected UpdateServers, public apptest::WindowTest {
protected:
    // The window gets the program's binary folder so it can load the update libraries, and it must
    // be active before Ctrl shortcuts are sent.
    void SetUp() override {
        ASSERT_TRUE(server.Running());
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        window = std::make_unique<app::CMainWindow>(mainFrame, prompts, testsupport::BinDir());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void Press(Qt::Key key) {
        // A closed message box leaves no window active on this platform.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), key, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    std::string Status() const { return window->StatusText().toStdString(); }

};

TEST_F(UpdateCommandsTest, CtrlUShowsTheTextForTheServersAnswer) {
    std::string closedUrl;
    {
        // A server created and destroyed inside this block leaves an address with nothing
        // listening on it.
        TestHttpServer gone;
        closedUrl = gone.Url();
    }
    // Five outcomes: an older version gives no updates, 404 gives object not found, 401 gives data
    // not available, the closed address cannot connect, and an outside address gives the
    // security-problem text.
    struct Case {
        std::string address;
        std::function<void()> serve;
        int stringId;
    } cases[] = {
        {server.Url(), [&] { server.Serve(kVersionPath, "3.0.0.0,http://127.0.0.1/a.zip,setup.sh\n"); },
         common::kIdNoUpdates},
        {server.Url(), [&] { server.Serve(kVersionPath, "missing", 404); }, common::kIdUpdateObjectNotFound},
        {server.Url(), [&] { server.Serve(kVersionPath, "who are you", 401); }, common::kIdUpdateDataNotAvailable},
        {closedUrl, [] {}, common::kIdUpdateCannotConnect},
        {"http://updates.example.org", [] {}, common::kIdUpdateSecurityProblem},
    };
    for (auto& c : cases) {
        // Overrides the update address for this one press only.
        testsupport::ScopedEnv address("KESTROVA_UPDATE_URL", c.address);
        c.serve();
        Press(Qt::Key_U);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == common::StatusString(c.stringId); }, 10000))
            << c.stringId << ": " << Status();
    }
    // Every outcome goes to the status bar; none reaches a prompt, and the window stays open.
    EXPECT_TRUE(prompts.texts.empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(UpdateCommandsTest, DecliningAnOfferShowsNothingAndCancellingTheDownloadSaysSo) {
    server.Serve(kVersionPath, "3.0.0.1," + server.Url() + "/KSVSetup.zip,setup.sh\n");
    {
        // The offer is declined inside this scope, and the driver is gone before the second press.
        ModalDriver no([](QWidget* modal) { return ClickMessageBoxButton(modal, QMessageBox::No); });
        Press(Qt::Key_U);
    }
    EXPECT_EQ(Status(), "Ready");

    testsupport::TempDir release;
    std::ofstream(release / "KSVSetup.zip") << std::string(512 * 1024, 'z');
    // ServeSlowly is given 4096 and 0.1 so the 512 KiB file downloads slowly enough to be
    // cancelled.
    server.ServeSlowly("/KSVSetup.zip", release / "KSVSetup.zip", 4096, 0.1);
    ModalDriver yesThenCancel([](QWidget* modal) {
        // The driver answers Yes on the offer and keeps running; the next modal holding a button
        // named "cancel" gets it clicked, and only then does the driver stop.
        if (ClickMessageBoxButton(modal, QMessageBox::Yes)) return false;
        auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("cancel"));
        if (!cancel) return false;
        cancel->click();
        return true;
    });
    Press(Qt::Key_U);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == "The download was cancelled."; }, 10000)) << Status();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(UpdateCommandsTest, AcceptedUpdateStartsTheInstallerAndClosesTheWindow) {
    testsupport::TempDir release;
    const fs::path marker = release / "installed";
    ASSERT_TRUE(nettest::MakeArchive(release / "KSVSetup.zip", nettest::ArchiveFormat::Zip,
                                     {{"setup.sh", nettest::InstallerScript(marker), "", 0755}}));
    server.ServeFile("/KSVSetup.zip", release / "KSVSetup.zip");
    server.Serve(kVersionPath, "99.0.0.0," + server.Url() + "/KSVSetup.zip,setup.sh\n");
    QSignalSpy closed(window.get(), &app::CMainWindow::Closed);
    ModalDriver yes([](QWidget* modal) { return ClickMessageBoxButton(modal, QMessageBox::Yes); });
    Press(Qt::Key_U);
    // Success means the window emits Closed exactly once and the installer later creates the
    // marker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker); }, 10000));
}

TEST_F(UpdateCommandsTest, CtrlDDownloadsIntoTheDownloadLocation) {
    testsupport::TempDir downloads;
    // Only `readme.txt` of the two listed files is served, so it is the only file that can arrive
    // in the download location.
    mainFrame.Settings().SetString("downloadlocation", downloads.Path().string(), "");
    server.Serve("/ksv-configfiles/getfolders.php", "B737\n");
    server.Serve("/ksv-configfiles/getfiles.php?folder=B737", "B737-I-Gear.xml,1700000000\nreadme.txt,1700000000\n");
    server.Serve("/ksv-configfiles/B737/readme.txt", "read me");
    bool downloaded = false;
    ModalDriver user([&](QWidget* modal) {
        auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("files"));
        auto* aircraft = modal->findChild<QTabWidget*>(QStringLiteral("CAircraftFilesMFCPropertySheet"));
        // The driver waits until the dialog has its file list and tab widget and is enabled.
        if (!list || !aircraft || !modal->isEnabled()) return false;
        if (!downloaded) {
            aircraft->setCurrentIndex(3);  // "Files"
            auto* files = aircraft->currentWidget()->findChild<QTreeWidget*>(QStringLiteral("files"));
            // The Files tab must show both listed files before the second one, `readme.txt`, is
            // selected.
            if (files->topLevelItemCount() != 2) return false;
            files->topLevelItem(1)->setSelected(true);
            downloaded = true;  // the click runs the download inside this turn
            aircraft->currentWidget()->findChild<QPushButton*>(QStringLiteral("download"))->click();
            return false;
        }
        // After the download the driver waits for the file on disk, then closes the dialog and
        // stops.
        if (!fs::exists(downloads / "readme.txt")) return false;
        modal->findChild<QPushButton*>(QStringLiteral("close"))->click();
        return true;
    });
    Press(Qt::Key_D);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == "Downloads complete..."; }, 10000)) << Status();
    // The first line of the downloaded file must match what the server sent.
    std::ifstream in(downloads / "readme.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "read me");
}

TEST_F(UpdateCommandsTest, MissingLibrariesAreReported) {
    testsupport::TempDir empty;
    // With an empty folder neither library loads: both errors go to the prompts, in order, and no
    // request reaches the server.
    EXPECT_FALSE(app::UpdateCommands::CheckForUpdates(mainFrame, prompts, empty.Path(), window.get()));
    app::UpdateCommands::DownloadImportFiles(mainFrame, prompts, empty.Path(), window.get());
    EXPECT_EQ(prompts.texts,
              (std::vector<std::string> {"Error loading update module.", "Error loading importfetch module."}));
    EXPECT_TRUE(server.RequestedPaths().empty());
}

TEST_F(UpdateCommandsTest, NothingIsAskedOfTheServersWithoutTheUsersCommand) {
    // An idle window left for 200 ms must send no request at all.
    QTest::qWait(200);
    EXPECT_TRUE(server.RequestedPaths().empty());
}

TEST(UpdateResultStatus, MapsEveryResultOfTheTable) {
    struct Case {
        std::uint32_t result;
        int id;
        int kind;
    } cases[] = {{0, common::kIdNoUpdates, 2},
                 {2, common::kIdDownloadCancelled, 2},
                 {0x800C0004u, common::kIdUpdateCannotConnect, 5},
                 {0x800C0005u, common::kIdUpdateServerNotFound, 5},
                 {0x800C0006u, common::kIdUpdateObjectNotFound, 5},
                 {0x800C0007u, common::kIdUpdateDataNotAvailable, 5},
                 {0x800C0008u, common::kIdUpdateDownloadFailed, 5},
                 {0x800C000Bu, common::kIdUpdateTimedOut, 5},
                 {0x800C000Eu, common::kIdUpdateSecurityProblem, 6}};
    // The codes are written unsigned and cast to the signed type the function takes; each must map
    // to its string id and kind.
    for (const auto& c : cases) {
        auto status = app::UpdateCommands::UpdateResultStatus(static_cast<std::int32_t>(c.result));
        ASSERT_TRUE(status) << std::hex << c.result;
        EXPECT_EQ(status->stringId, c.id);
        EXPECT_EQ(status->kind, c.kind);
    }
    // These codes must give no status at all.
    for (std::uint32_t silent : {12017u, 1190u, 0x800C000Fu, 0x80004004u})
        EXPECT_FALSE(app::UpdateCommands::UpdateResultStatus(static_cast<std::int32_t>(silent))) << std::hex << silent;
}

}  // namespace
