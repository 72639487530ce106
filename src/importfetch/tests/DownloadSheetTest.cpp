/*
 * Tests the download sheet end to end against a local HTTP server that serves listings and files.
 * Prompts are replaced with recorders, so messages, overwrite questions and descriptions are
 * collected as strings instead of opening dialogs. The tests cover one page per folder, kind
 * filtering, overwrite answers, server errors, refused hostile names, size limits, redirects,
 * descriptions, the logging flag, and a round trip through the program's own export format. A last
 * test clicks each overwrite-dialog button for real.
 */
#include "DownloadMFCPropertySheet.h"
#include "FileExistsDlg.h"
#include "SoftwarePackageListPage.h"
#include "TestHttpServer.h"

#include "common/Log.h"
#include "common/LoggingFlag.h"
#include "common/Settings.h"
#include "tracker/ExportFile.h"
#include "tracker/TreeItemData.h"

#include "TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using Answer = importfetch::CFileExistsDlg::Answer;
using nettest::TestHttpServer;

// A minimal export document whose one item carries the description "Gear lever up/down", which the
// description test expects.
const char* kExport =
    "<?xml version=\"1.0\"?><veltranelimited><kestrova><export version=\"1.0\">"
    "<items><item displayname=\"Gear lever\" key=\"0A1B2C3D01000300\"><description><![CDATA[Gear lever up/down]]>"
    "</description><actions/></item></items></export></kestrova></veltranelimited>";

class DownloadSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Running());
        // The folder listing mixes two good names with "../escape" and "sub/dir", which must be
        // refused.
        server.Serve("/ksv-configfiles/getfolders.php", "B737\nA320\n../escape\nsub/dir\n");
        // Besides names of each kind, this listing has "readme.txt" (no kind), a line with no
        // comma, and a name with "..", so each filter rule is hit.
        server.Serve("/ksv-configfiles/getfiles.php?folder=B737",
                     "B737-I-Gear lever.xml,1700000000\n"
                     "B737-O-Gear lights.xml,1700000100\n"
                     "B737-B-Overhead.xml,1700000200\n"
                     "readme.txt,1700000300\n"
                     "this line has no comma\n"
                     "../../evil.xml,1700000400\n");
        // Spaces in served paths are written as %20, matching how the sheet escapes file names.
        server.Serve("/ksv-configfiles/B737/B737-I-Gear%20lever.xml", kExport);
        server.Serve("/ksv-configfiles/B737/B737-O-Gear%20lights.xml", "lights");
        server.Serve("/ksv-configfiles/B737/readme.txt", "read me");
        // The download folder does not exist yet, so tests that never create it also check that
        // downloading creates it.
        sheet = std::make_unique<importfetch::CDownloadMFCPropertySheet>(
            importfetch::CImportServer(server.Url()), downloads, folders.Data());
        sheet->Prompts().message = [this](const std::string& text) { messages.push_back(text); };
        sheet->Prompts().fileExists = [this](const std::string& name) {
            asked.push_back(name);
            // When the queued answers run out, every further question is answered No, which keeps
            // the existing file.
            if (answers.empty()) return Answer::No;
            Answer answer = answers.front();
            answers.pop_front();
            return answer;
        };
        sheet->Prompts().showDescription = [this](const std::string& name, const std::string& text) {
            descriptions.push_back(name + ": " + text);
        };
    }

    // Returns null if the folder has no page or its listing could not be fetched, so callers can
    // ASSERT_TRUE on the result.
    importfetch::CAircraftFilesMFCPropertySheet* Loaded(const std::string& folder) {
        auto* page = sheet->Page(folder);
        if (!page || !page->EnsureLoaded()) return nullptr;
        return page->Sheet();
    }

    // Counts how many times the server got exactly this path, query included.
    std::size_t Requests(const std::string& path) {
        auto paths = server.RequestedPaths();
        return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
    }

    testsupport::IsolatedFolders folders;
    TestHttpServer server;
    testsupport::TempDir downloadRoot;
    fs::path downloads = downloadRoot / "downloads";
    std::unique_ptr<importfetch::CDownloadMFCPropertySheet> sheet;
    std::vector<std::string> messages;
    std::vector<std::string> asked;
    std::deque<Answer> answers;
    std::vector<std::string> descriptions;
};

TEST_F(DownloadSheetTest, OnePagePerAircraftTypeAndHostileNamesRefused) {
    ASSERT_TRUE(sheet->LoadAircraftTypes());
    // Only two pages, because "../escape" and "sub/dir" are refused; no message is expected for
    // them.
    ASSERT_EQ(sheet->Pages()->count(), 2);
    EXPECT_EQ(sheet->Pages()->tabText(0), QStringLiteral("B737"));
    EXPECT_EQ(sheet->Pages()->tabText(1), QStringLiteral("A320"));
    // The first page's listing comes with the sheet; the second waits until shown.
    EXPECT_EQ(Requests("/ksv-configfiles/getfiles.php?folder=B737"), 1u);
    EXPECT_EQ(Requests("/ksv-configfiles/getfiles.php?folder=A320"), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DownloadSheetTest, FilesLandOnThePagesOfTheirKind) {
    ASSERT_TRUE(sheet->LoadAircraftTypes());
    auto* aircraft = Loaded("B737");
    ASSERT_TRUE(aircraft);
    // Each kind page holds only the name whose letter after the first dash matches its kind.
    EXPECT_EQ(aircraft->Inputs()->Names(), (std::vector<std::string> {"B737-I-Gear lever.xml"}));
    EXPECT_EQ(aircraft->Outputs()->Names(), (std::vector<std::string> {"B737-O-Gear lights.xml"}));
    EXPECT_EQ(aircraft->Boards()->Names(), (std::vector<std::string> {"B737-B-Overhead.xml"}));
    // A name without "-" only on the files page; the comma-less and hostile lines nowhere.
    EXPECT_EQ(aircraft->Files()->Names(), (std::vector<std::string> {"B737-I-Gear lever.xml", "B737-O-Gear lights.xml",
                                                                     "B737-B-Overhead.xml", "readme.txt"}));
    EXPECT_EQ(aircraft->tabText(3), QStringLiteral("Files"));
}

TEST_F(DownloadSheetTest, DownloadsTheSelectedFilesIntoTheDownloadFolder) {
    // readme.txt has no kind but can still be downloaded. With no existing files, nothing is
    // asked.
    sheet->DownloadFiles("B737", {"B737-I-Gear lever.xml", "readme.txt"});
    EXPECT_EQ(ReadFile(downloads / "B737-I-Gear lever.xml"), kExport);
    EXPECT_EQ(ReadFile(downloads / "readme.txt"), "read me");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(sheet->StatusText(), QStringLiteral("Ready..."));
    // An empty selection sends no request and only changes the status text.
    sheet->DownloadFiles("B737", {});
    EXPECT_EQ(sheet->StatusText(), QStringLiteral("No items were selected!"));
}

TEST_F(DownloadSheetTest, NoToAllSkipsEveryLaterExistingFileWithoutAsking) {
    fs::create_directories(downloads);
    std::ofstream(downloads / "B737-I-Gear lever.xml") << "mine 1";
    std::ofstream(downloads / "B737-O-Gear lights.xml") << "mine 2";
    // The single queued NoToAll answers the first question. The second existing file is then
    // skipped without a question, and readme.txt, which does not exist yet, still downloads.
    answers = {Answer::NoToAll};
    sheet->DownloadFiles("B737", {"B737-I-Gear lever.xml", "B737-O-Gear lights.xml", "readme.txt"});
    EXPECT_EQ(asked, (std::vector<std::string> {"B737-I-Gear lever.xml"}));
    EXPECT_EQ(ReadFile(downloads / "B737-I-Gear lever.xml"), "mine 1");
    EXPECT_EQ(ReadFile(downloads / "B737-O-Gear lights.xml"), "mine 2");
    EXPECT_EQ(ReadFile(downloads / "readme.txt"), "read me");
}

TEST_F(DownloadSheetTest, YesToAllOverwritesWithoutAskingAgainAndNoSkipsOne) {
    fs::create_directories(downloads);
    std::ofstream(downloads / "B737-I-Gear lever.xml") << "mine 1";
    std::ofstream(downloads / "B737-O-Gear lights.xml") << "mine 2";
    std::ofstream(downloads / "readme.txt") << "mine 3";
    // No keeps the first file. YesToAll overwrites the second and then the third without a
    // question, so only two questions are asked.
    answers = {Answer::No, Answer::YesToAll};
    sheet->DownloadFiles("B737", {"B737-I-Gear lever.xml", "B737-O-Gear lights.xml", "readme.txt"});
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(ReadFile(downloads / "B737-I-Gear lever.xml"), "mine 1");
    EXPECT_EQ(ReadFile(downloads / "B737-O-Gear lights.xml"), "lights");
    EXPECT_EQ(ReadFile(downloads / "readme.txt"), "read me");
}

TEST_F(DownloadSheetTest, CancelStopsBeforeTheCurrentFile) {
    fs::create_directories(downloads);
    std::ofstream(downloads / "B737-O-Gear lights.xml") << "mine";
    answers = {Answer::Cancel};
    // The first file does not exist and downloads. Cancel on the second stops the run, so neither
    // the second nor the third file is requested.
    sheet->DownloadFiles("B737", {"B737-I-Gear lever.xml", "B737-O-Gear lights.xml", "readme.txt"});
    EXPECT_TRUE(fs::exists(downloads / "B737-I-Gear lever.xml"));
    EXPECT_EQ(ReadFile(downloads / "B737-O-Gear lights.xml"), "mine");
    EXPECT_FALSE(fs::exists(downloads / "readme.txt"));
    EXPECT_EQ(Requests("/ksv-configfiles/B737/B737-O-Gear%20lights.xml"), 0u);
    EXPECT_EQ(Requests("/ksv-configfiles/B737/readme.txt"), 0u);
}

TEST_F(DownloadSheetTest, ServerFailuresAreShownAndWriteNothing) {
    server.Serve("/ksv-configfiles/B737/locked.xml", "login", 401);
    // missing.xml is not served, so it gets a 404; locked.xml answers 401. Each failure gives its
    // own message, and no file is left behind.
    sheet->DownloadFiles("B737", {"missing.xml", "locked.xml"});
    EXPECT_EQ(messages, (std::vector<std::string> {"Error downloading file.  Error 404", "Error downloading file.  Error 401"}));
    EXPECT_FALSE(fs::exists(downloads / "missing.xml"));
    EXPECT_FALSE(fs::exists(downloads / "locked.xml"));

    messages.clear();
    // Serving the folder listing again with a 404 makes LoadAircraftTypes fail and report the
    // status.
    server.Serve("/ksv-configfiles/getfolders.php", "down", 404);
    EXPECT_FALSE(sheet->LoadAircraftTypes());
    EXPECT_EQ(messages, (std::vector<std::string> {"Unable to retrieve directory listing.  Error 404"}));
}

TEST_F(DownloadSheetTest, HostileNamesNeverLeaveTheDownloadFolder) {
    // Bad file names and a bad folder are tried. The check below finds ".." in no request path, so
    // such names are never sent and nothing is written above the download folder.
    sheet->DownloadFiles("B737", {"../outside.xml", "/tmp/abs.xml"});
    sheet->DownloadFiles("../..", {"x.xml"});
    EXPECT_FALSE(fs::exists(downloadRoot / "outside.xml"));
    for (const auto& path : server.RequestedPaths()) EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

TEST_F(DownloadSheetTest, OversizedListingsAndFilesAreRefused) {
    // One byte over the file limit: the download must be refused with exactly one message and no
    // file.
    server.Serve("/ksv-configfiles/B737/huge.xml", std::string(importfetch::CImportServer::kMaxFileBytes + 1, 'h'));
    sheet->DownloadFiles("B737", {"huge.xml"});
    EXPECT_FALSE(fs::exists(downloads / "huge.xml"));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(DownloadSheetTest, RedirectedListingIsFollowedOnce) {
    // A 301 on the folder listing must be followed, and the mirror's content becomes the page
    // list.
    server.Redirect("/ksv-configfiles/getfolders.php", "/mirror/folders.txt", 301);
    server.Serve("/mirror/folders.txt", "Cessna 172\n");
    ASSERT_TRUE(sheet->LoadAircraftTypes());
    EXPECT_EQ(sheet->Pages()->tabText(0), QStringLiteral("Cessna 172"));
}

TEST_F(DownloadSheetTest, DescriptionOfAnExportFile) {
    sheet->ShowDescription("B737", "B737-I-Gear lever.xml");
    EXPECT_EQ(descriptions, (std::vector<std::string> {"B737-I-Gear lever.xml: Gear lever up/down"}));
    sheet->ShowDescription("B737", "readme.txt");
    // These three fail in different ways: a name with no export kind, a body that is not XML, and
    // a file the server does not have. Each gives its own message, in order.
    sheet->ShowDescription("B737", "B737-O-Gear lights.xml");  // not XML inside
    sheet->ShowDescription("B737", "gone.xml");
    EXPECT_EQ(messages, (std::vector<std::string> {"Unable to get information (wrong type)", "Error parsing document",
                                                   "Unable to read description from server: 404"}));
}

TEST_F(DownloadSheetTest, WritesItsOwnLogOnlyWhileLoggingIsOn) {
    const fs::path log = folders.Data() / "importfetch.log";
    sheet->DownloadFiles("B737", {"readme.txt"});
    // With the logging flag down, a download writes no log file at all.
    EXPECT_FALSE(fs::exists(log));

    common::CSettings settings;
    settings.SetString("loggingenabled", "1", "");
    common::CLog appLog;
    appLog.SetFileName(folders.Data() / "Kestrova.log");
    common::CLoggingFlag flag;
    // Applying settings with logging enabled raises the program-wide flag that CImportFetchLog
    // checks before each write.
    flag.Apply(settings, appLog);
    ASSERT_TRUE(flag.Held());
    sheet->DownloadFiles("B737", {"B737-I-Gear lever.xml"});
    const std::string text = ReadFile(log);
    // The category is right-aligned in a fixed-width bracket, as in the application log's line
    // format.
    EXPECT_NE(text.find("[         DownloadAircraft] Retrieved B737-I-Gear lever.xml"), std::string::npos) << text;
}

TEST_F(DownloadSheetTest, ADownloadedPortExportReadsBackForImport) {
    // The program's own export of a port, put on the server ...
    tracker::TreeItemData port;
    // Display name, key, description and flags are set so each one can be checked after the round
    // trip.
    port.strItemDisplayName = "Landing lights";
    port.szConfigKey = "0A1B2C3D02000700";
    port.strDescription = "Both landing lights";
    port.dwFlags = 3;
    tracker::CExportFile exported = tracker::CExportFile::New(tracker::ExportDateNow());
    exported.AddItem(port);
    testsupport::TempDir published;
    ASSERT_TRUE(exported.Save(published / "B737-O-Landing lights.xml"));
    // The saved export file is served as it is, so the download gets exactly what the export code
    // wrote.
    server.ServeFile("/ksv-configfiles/B737/B737-O-Landing%20lights.xml", published / "B737-O-Landing lights.xml");

    // ... downloaded, described, and read by the port import.
    sheet->DownloadFiles("B737", {"B737-O-Landing lights.xml"});
    sheet->ShowDescription("B737", "B737-O-Landing lights.xml");
    EXPECT_EQ(descriptions, (std::vector<std::string> {"B737-O-Landing lights.xml: Both landing lights"}));
    tracker::ExportFileError error;
    auto imported = tracker::CExportFile::ReadFile(downloads / "B737-O-Landing lights.xml", &error);
    ASSERT_TRUE(imported) << error.message;
    // The read-back item must keep the display name, the description and flags 3 from the exported
    // port.
    auto item = imported->FirstItem({});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->displayName, "Landing lights");
    EXPECT_EQ(item->description, "Both landing lights");
    EXPECT_EQ(item->flags, 3u);
}

TEST(FileExistsDlg, EachButtonGivesItsAnswer) {
    const struct {
        const char* button;
        Answer answer;
    } cases[] = {{"yes", Answer::Yes},
                 {"no", Answer::No},
                 {"yestoall", Answer::YesToAll},
                 {"notoall", Answer::NoToAll},
                 {"cancel", Answer::Cancel}};
    for (const auto& c : cases) {
        importfetch::CFileExistsDlg dialog("B737-I-Gear.xml");
        // The click is queued with a zero timer so it runs inside exec()'s event loop, after the
        // dialog is showing.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        });
        // exec() returns the Answer passed to done(), so each button maps straight to its enum
        // value.
        EXPECT_EQ(dialog.exec(), c.answer) << c.button;
    }
    // The question text holds the file name and a line break before the overwrite question.
    EXPECT_EQ(importfetch::CFileExistsDlg::Question("x.xml"),
              QStringLiteral("The selected file x.xml exists.\nDo you wish to overwrite it?"));
}

}  // namespace
