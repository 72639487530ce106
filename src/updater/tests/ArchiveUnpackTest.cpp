/*
 * Tests archive unpacking and the finding and starting of the installer, using archives built on
 * the spot. Each test gets a fresh temporary root that holds only the scratch folder KSV and the
 * archive file, so a listing of the root shows whether anything was written outside the scratch
 * folder. Zip and tar are looped inside the tests, so both formats meet the same cases.
 */
#include "ArchiveMaker.h"
#include "ArchiveUnpack.h"
#include "InstallerLaunch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using nettest::ArchiveFormat;
using nettest::ArchiveItem;
using nettest::MakeArchive;

// Every entry of a folder tree, as paths relative to it.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Sorting keeps the comparison independent of directory order.
    std::sort(names.begin(), names.end());
    return names;
}

class ArchiveUnpackTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(scratch); }

    testsupport::TempDir root;  // scratch and the archive live inside; nothing else may appear
    fs::path scratch = root / "KSV";
    fs::path archive = root / "release";
};

TEST_F(ArchiveUnpackTest, UnpacksZipAndTarWithFolders) {
    for (auto format : {ArchiveFormat::Zip, ArchiveFormat::Tar}) {
        // Clearing per format keeps the tar pass from seeing what the zip pass left.
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        ASSERT_TRUE(MakeArchive(archive, format,
                                {{"setup.sh", "#!/bin/sh\n", "", 0755}, {"data/readme.txt", "read me", "", 0644},
                                 {"data/current", "", "readme.txt"}}));
        std::string error;
        ASSERT_TRUE(updater::UnpackArchive(archive, scratch, &error)) << error;
        EXPECT_EQ(ReadFile(scratch / "data/readme.txt"), "read me");
        EXPECT_EQ(ReadFile(scratch / "data/current"), "read me");
        EXPECT_TRUE(fs::is_regular_file(scratch / "setup.sh"));
    }
}

TEST_F(ArchiveUnpackTest, HostileEntriesRefuseTheArchiveAndWriteNothing) {
    // The cases are a plain parent step, a parent step behind a subfolder, an absolute name, a
    // link with a write through it, a link to an absolute outside folder, and a nested link whose
    // target climbs out. The first three start with a harmless file, so the listing shows the
    // refusal came before any write.
    const std::vector<std::vector<ArchiveItem>> hostile = {
        {{"good.txt", "fine"}, {"../evil", "outside"}},
        {{"good.txt", "fine"}, {"sub/../../evil", "outside"}},
        {{"good.txt", "fine"}, {(root / "evil").string(), "absolute"}},
        {{"link", "", "../"}, {"link/evil", "through the link"}},
        {{"link", "", (root.Path()).string()}},
        {{"deep/link", "", "../../evil"}},
    };
    for (auto format : {ArchiveFormat::Zip, ArchiveFormat::Tar}) {
        for (std::size_t i = 0; i < hostile.size(); ++i) {
            ASSERT_TRUE(MakeArchive(archive, format, hostile[i])) << i;
            std::string error;
            EXPECT_FALSE(updater::UnpackArchive(archive, scratch, &error)) << "case " << i;
            EXPECT_FALSE(error.empty()) << i;
            // Scratch is not cleared between cases, so this also shows that no earlier case left
            // anything.
            EXPECT_EQ(Listing(root.Path()), (std::vector<std::string> {"KSV", "release"})) << "case " << i;
        }
    }
}

TEST_F(ArchiveUnpackTest, RefusesWhatIsNoArchive) {
    // This is an HTML page, as a server might send in place of the archive.
    std::ofstream(archive) << "<html>not found</html>";
    std::string error;
    EXPECT_FALSE(updater::UnpackArchive(archive, scratch, &error));
    EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(ArchiveUnpackTest, RefusesArchivesBiggerThanTheLimit) {
    ASSERT_TRUE(MakeArchive(archive, ArchiveFormat::Tar, {{"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}}));
    updater::UnpackLimits limits;
    // The two entries hold 6000 bytes against a 4000-byte limit.
    limits.maxTotalBytes = 4000;
    EXPECT_FALSE(updater::UnpackArchive(archive, scratch, nullptr, limits));
    EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(ArchiveUnpackTest, InstallerMustBeARegularFileInsideTheFolder) {
    std::ofstream(scratch / "setup.sh") << "#!/bin/sh\n";
    fs::create_directories(scratch / "bin");
    std::ofstream(scratch / "bin/install") << "#!/bin/sh\n";
    std::ofstream(root / "outside.sh") << "#!/bin/sh\n";
    fs::create_symlink(root / "outside.sh", scratch / "link.sh");
    fs::create_directory_symlink(root.Path(), scratch / "up");

    EXPECT_EQ(updater::InstallerPath(scratch, "setup.sh"), fs::canonical(scratch) / "setup.sh");
    EXPECT_EQ(updater::InstallerPath(scratch, "bin/install"), fs::canonical(scratch) / "bin/install");
    // Refused in turn: a link to a file outside, a path through a directory link, a parent step,
    // an absolute path, a folder, a missing name, an empty name and a backslash path.
    for (const char* bad : {"link.sh", "up/outside.sh", "../outside.sh", "/bin/sh", "bin", "missing", "", "bin\\install"})
        EXPECT_TRUE(updater::InstallerPath(scratch, bad).empty()) << bad;
}

TEST_F(ArchiveUnpackTest, StartsTheInstallerDetachedWithoutAShell) {
    const fs::path marker = root / "marker";
    // A name a shell would misread: started directly, it runs as it is.
    const fs::path installer = scratch / "set up; touch injected";
    std::ofstream(installer) << nettest::InstallerScript(marker);
    std::string error;
    ASSERT_TRUE(updater::StartDetached(installer, scratch, &error)) << error;
    // The shell creates the marker before it writes into it.
    for (int i = 0; i < 800 && ReadFile(marker) != "installed\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ReadFile(marker), "installed\n");
    // The absence of "injected" shows the name never passed through a shell.
    EXPECT_FALSE(fs::exists(scratch / "injected"));
    EXPECT_FALSE(updater::StartDetached(scratch / "missing", scratch, &error));
}

}  // namespace
