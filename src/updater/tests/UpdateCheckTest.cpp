/*
 * Drives updater::CheckForUpdate end to end against the local test server. The fixture fills an
 * UpdateContext with the server's address, a cache and a download folder under a temporary root,
 * and a current version of 3.0.0.0. Its callbacks record each message and question and answer with
 * answerYes, while the archive download and installer start come from DefaultContext. OfferRelease
 * packs an archive whose installer script writes a marker file, serves it, and publishes a version
 * line naming it. Tests check the returned code, the texts shown, the paths the server saw, and
 * what is left in the folders.
 */
#include "ArchiveMaker.h"
#include "DownloadStatusDlg.h"
#include "TestHttpServer.h"
#include "UpdateCheck.h"
#include "http/HttpGet.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nettest::ArchiveFormat;
using nettest::MakeArchive;
using nettest::TestHttpServer;

// The server path of the version file, which names the module in its query.
const char* kVersionPath = "/product/checkupdates.php?module=KestrovaKPM.version";

// Polls every 25 ms for up to 400 rounds, about 10 seconds, because the installer is only started
// and may create the marker after CheckForUpdate returns.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 400 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return fs::exists(path);
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Running());
        fs::create_directories(cache);
        fs::create_directories(downloads);
        context.module = "KestrovaKPM";
        context.serverBase = server.Url();
        context.cacheFolder = cache;
        context.downloadFolder = downloads;
        context.programVersion = updater::CModuleVersion {3, 0, 0, 0};
        context.showMessage = [this](const std::string& text) { messages.push_back(text); };
        context.ask = [this](const std::string& text) {
            questions.push_back(text);
            return answerYes;
        };
        // DefaultContext is called twice only to borrow its two callbacks; every other field stays
        // under the test's control.
        context.downloadArchive = updater::DefaultContext(nullptr, "KestrovaKPM").downloadArchive;
        context.startInstaller = updater::DefaultContext(nullptr, "KestrovaKPM").startInstaller;
    }

    // A release 3.0.0.1 whose archive holds a stand-in installer writing the marker.
    void OfferRelease(ArchiveFormat format = ArchiveFormat::Zip, const std::string& archiveName = "KSVSetup.zip") {
        ASSERT_TRUE(MakeArchive(release / archiveName, format,
                                {{"setup/install.sh", nettest::InstallerScript(marker), "", 0755},
                                 {"setup/readme.txt", "new release"}}));
        server.ServeFile("/files/" + archiveName, release / archiveName);
        // The version line holds three comma-separated fields: the version, the archive address,
        // and the installer's path inside the archive.
        server.Serve(kVersionPath, "3.0.0.1," + server.Url() + "/files/" + archiveName + ",setup/install.sh\n");
    }

    TestHttpServer server;
    testsupport::TempDir root;
    testsupport::TempDir release;
    fs::path cache = root / "cache";
    fs::path downloads = root / "tmp";
    fs::path marker = root / "installed";
    updater::UpdateContext context;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answerYes = true;
};

TEST_F(UpdateCheckTest, EqualOrOlderVersionsOfferNothing) {
    // These are an equal version, an older one and one that does not parse; none may lead to a
    // question.
    for (const char* line : {"3.0.0.0,http://127.0.0.1/a.zip,setup", "2.9.9.9,http://127.0.0.1/a.zip,setup",
                             "three,http://127.0.0.1/a.zip,setup"}) {
        server.Serve(kVersionPath, line);
        EXPECT_EQ(updater::CheckForUpdate(context), updater::kNoUpdate) << line;
    }
    EXPECT_TRUE(questions.empty());
    // The version file is gone again; only the cache folder remains.
    EXPECT_TRUE(fs::is_empty(cache));
}

TEST_F(UpdateCheckTest, ANewerRevisionIsOfferedAndDecliningGives12017) {
    OfferRelease();
    answerYes = false;
    // Declining returns the same code as a failed download.
    EXPECT_EQ(updater::CheckForUpdate(context), updater::kDeclinedOrFailed);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "There is an newer version of the software available (v3.0.0.1).\n\n"
              "Would you like to download and install it?");
    // After the user declines, only the version file was fetched and no archive.
    EXPECT_EQ(server.RequestedPaths(), (std::vector<std::string> {kVersionPath}));
}

TEST_F(UpdateCheckTest, AcceptedUpdateDownloadsUnpacksAndStartsTheInstaller) {
    for (auto format : {ArchiveFormat::Zip, ArchiveFormat::Tar}) {
        fs::remove(marker);
        // Left over from an earlier run: must go.
        fs::create_directories(cache / "KSV" / "old");
        OfferRelease(format, format == ArchiveFormat::Zip ? "KSVSetup.zip" : "KSVSetup.tar");
        EXPECT_EQ(updater::CheckForUpdate(context), updater::kInstallerStarted);
        ASSERT_TRUE(WaitForFile(marker));
        EXPECT_FALSE(fs::exists(cache / "KSV" / "old"));
        // Archive entries keep their relative paths under cache/KSV.
        EXPECT_TRUE(fs::exists(cache / "KSV" / "setup" / "readme.txt"));
        EXPECT_TRUE(fs::is_empty(downloads)) << "the archive is deleted after unpacking";
    }
}

TEST_F(UpdateCheckTest, VersionFileFailuresAreReturned) {
    server.Serve(kVersionPath, "no", 404);
    // Failures while fetching the version file come back as the codes ToInetResult gives, so 404
    // yields kInetObjectNotFound and 401 yields kInetDataNotAvailable.
    EXPECT_EQ(updater::CheckForUpdate(context), http::kInetObjectNotFound);
    server.Serve(kVersionPath, "login first", 401);
    EXPECT_EQ(updater::CheckForUpdate(context), http::kInetDataNotAvailable);
    // One redirect is followed for the version file as well.
    server.Redirect(kVersionPath, "/moved.version");
    server.Serve("/moved.version", "3.0.0.0,http://127.0.0.1/a.zip,setup");
    EXPECT_EQ(updater::CheckForUpdate(context), updater::kNoUpdate);
    EXPECT_TRUE(fs::is_empty(cache));
}

TEST_F(UpdateCheckTest, CacheFolderOf246CharactersIsAcceptedAnd247Refused) {
    server.Serve(kVersionPath, "3.0.0.0,http://127.0.0.1/a.zip,setup");
    const std::string base = (root / "c").string();
    ASSERT_LT(base.size(), 240u);
    // The base is padded with 'x' up to kMaxCacheFolderChars, and the assertion below pins that
    // limit at 246 characters.
    context.cacheFolder = base + std::string(updater::kMaxCacheFolderChars - base.size(), 'x');
    ASSERT_EQ(context.cacheFolder.string().size(), 246u);
    EXPECT_EQ(updater::CheckForUpdate(context), updater::kNoUpdate);
    EXPECT_TRUE(messages.empty());

    // With 247 characters the check is refused before any request: a message is shown and
    // kInetCannotLoadData is returned.
    context.cacheFolder += "y";
    EXPECT_EQ(updater::CheckForUpdate(context), http::kInetCannotLoadData);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Unable to generate a temporary file as your internet cache folder is greater than 246 characters.");
    // The single request came from the first, accepted check.
    EXPECT_EQ(server.RequestedPaths().size(), 1u) << "no request with the refused folder";
}

TEST_F(UpdateCheckTest, HostileArchiveWritesNothingOutsideAndStartsNothing) {
    ASSERT_TRUE(MakeArchive(release / "evil.zip", ArchiveFormat::Zip,
                            {{"setup/install.sh", nettest::InstallerScript(marker), "", 0755}, {"../evil", "x"}}));
    server.ServeFile("/files/evil.zip", release / "evil.zip");
    server.Serve(kVersionPath, "3.0.0.1," + server.Url() + "/files/evil.zip,setup/install.sh");
    EXPECT_EQ(updater::CheckForUpdate(context), updater::kDeclinedOrFailed);
    EXPECT_FALSE(fs::exists(cache / "evil"));
    EXPECT_TRUE(fs::is_empty(cache / "KSV"));
    // The pause gives an installer started by mistake time to write the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(UpdateCheckTest, InstallerOutsideTheScratchFolderIsNotStarted) {
    // The three paths climb out of the folder, are absolute, or are missing from the archive. Each
    // must be refused with a message.
    for (const char* installer : {"../../installed-elsewhere.sh", "/bin/true", "setup/missing.sh"}) {
        OfferRelease();
        // This replaces the version line that OfferRelease just served, keeping its archive but
        // naming another installer.
        server.Serve(kVersionPath, "3.0.0.1," + server.Url() + "/files/KSVSetup.zip," + installer);
        EXPECT_EQ(updater::CheckForUpdate(context), updater::kDeclinedOrFailed) << installer;
        ASSERT_FALSE(messages.empty()) << installer;
        EXPECT_NE(messages.back().find("holds no installer"), std::string::npos) << messages.back();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(UpdateCheckTest, FailedArchiveDownloadGives12017) {
    // gone.zip is never routed, so the archive download gets a 404.
    server.Serve(kVersionPath, "3.0.0.1," + server.Url() + "/files/gone.zip,setup/install.sh");
    EXPECT_EQ(updater::CheckForUpdate(context), updater::kDeclinedOrFailed);
    EXPECT_TRUE(fs::is_empty(downloads));
    // Accepted and then failed: the user is told, not left with nothing.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could not be installed: the download failed (HTTP status 404)"), std::string::npos)
        << messages[0];
}

TEST_F(UpdateCheckTest, CancelledDownloadGives2AndLeavesNoPartialArchive) {
    std::ofstream(release / "big.zip") << std::string(256 * 1024, 'z');
    // 256 KiB in 4096-byte pieces every 0.1 s takes about 6.4 s in full.
    server.ServeSlowly("/files/big.zip", release / "big.zip", 4096, 0.1);
    server.Serve(kVersionPath, "3.0.0.1," + server.Url() + "/files/big.zip,setup/install.sh");

    QString title;
    QString progress;
    QTimer clicker;
    // The timer can only fire from an event loop, here the loop of the modal download dialog found
    // through activeModalWidget. It waits for the first "Downloaded " status, records the title
    // and the status, stops itself and clicks Cancel.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* status = dialog->findChild<QLabel*>(QStringLiteral("status"));
        if (!status || !status->text().startsWith(QStringLiteral("Downloaded "))) return;
        title = dialog->findChild<QLabel*>(QStringLiteral("title"))->text();
        progress = status->text();
        clicker.stop();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    });
    clicker.start(20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(updater::CheckForUpdate(context), updater::kCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(title, QStringLiteral("Downloading big.zip"));
    EXPECT_TRUE(progress.contains(QStringLiteral(" of "))) << progress.toStdString();
    EXPECT_TRUE(fs::is_empty(downloads)) << "no partial archive";
    // After a cancel, not even the unpack folder is created.
    EXPECT_FALSE(fs::exists(cache / "KSV"));
}

// The name is the last path segment, percent-decoded, without query or fragment. A segment that
// decodes to a slash, a backslash or "..", and an empty segment, all get the fixed fallback name.
TEST(DownloadStatusDlg, ArchiveNameIsTakenFromTheAddressSafely) {
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://h.example/rel/KSVSetup.zip", "KSVSetup.zip"},
        {"https://h.example/rel/KSV%20Setup.zip?x=1#top", "KSV Setup.zip"},
        {"https://h.example/rel/..%2F..%2Fevil.zip", "KSVUpdate"},
        {"https://h.example/rel/a%5Cb.zip", "KSVUpdate"},
        {"https://h.example/rel/%2e%2e", "KSVUpdate"},
        {"https://h.example/", "KSVUpdate"},
    };
    for (const auto& c : cases) EXPECT_EQ(updater::CDownloadStatusDlg::ArchiveFileName(c.url), c.name) << c.url;
}

// Sizes are shown in KiB with two decimals, so 1024 bytes becomes 1.00 KiB. A total of 0 is shown
// as an unknown size.
TEST(DownloadStatusDlg, ProgressTexts) {
    EXPECT_EQ(updater::CDownloadStatusCallback::ProgressText(1024, 4096).toStdString(),
              "Downloaded 1.00 KiB of 4.00 KiB");
    EXPECT_EQ(updater::CDownloadStatusCallback::ProgressText(2048, 0).toStdString(),
              "Downloaded 2.00 KiB (total size unknown)");
}

}  // namespace
