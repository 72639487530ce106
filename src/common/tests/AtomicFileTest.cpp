/*
 * Checks the atomic file writer. A replaced file gets the new bytes but keeps its permission bits,
 * and no temporary file remains beside it. A failed write leaves the target as it was and says
 * why, and a read-only file is refused. A symbolic link is written through to its target, and
 * leftover temporary files of the same target are removed while look-alikes stay.
 */
#include "common/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(AtomicFile, ReplacesContentsAndKeepsPermissions) {
    testsupport::TempDir dir;
    auto path = dir / "Kestrova.xml";
    ASSERT_TRUE(common::WriteFileAtomically(path, "first"));
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(common::WriteFileAtomically(path, "second, longer"));
    EXPECT_EQ(testsupport::ReadFile(path), "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AtomicFile, FailureLeavesTheTargetAndSaysWhy) {
    testsupport::TempDir dir;
    std::string error;
    // The folder does not exist, so the write fails, and the message must name it.
    EXPECT_FALSE(common::WriteFileAtomically(dir / "no-such-folder" / "x.xml", "data", &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;

    // A directory in the target's place cannot be replaced by a file.
    std::filesystem::create_directory(dir / "taken");
    std::ofstream(dir / "taken" / "keep") << "kept";
    EXPECT_FALSE(common::WriteFileAtomically(dir / "taken", "data", &error));
    EXPECT_EQ(testsupport::ReadFile(dir / "taken" / "keep"), "kept");
    // The count of 1 means only the taken folder remains, with no temporary file left from the
    // failed attempt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AtomicFile, AReadOnlyFileIsNotReplaced) {
    testsupport::TempDir dir;
    auto path = dir / "Kestrova.xml";
    ASSERT_TRUE(common::WriteFileAtomically(path, "mine"));
    ::chmod(path.c_str(), 0444);
    EXPECT_TRUE(common::IsReadOnlyFile(path));
    std::string error;
    EXPECT_FALSE(common::WriteFileAtomically(path, "replaced", &error));
    EXPECT_NE(error.find("is read-only"), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadFile(path), "mine");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AtomicFile, ALinkIsWrittenThrough) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    ASSERT_TRUE(common::WriteFileAtomically(dir / "real" / "Kestrova.xml", "first"));
    std::filesystem::create_symlink(dir / "real" / "Kestrova.xml", dir / "Kestrova.xml");
    ASSERT_TRUE(common::WriteFileAtomically(dir / "Kestrova.xml", "second"));
    // The link stays a link, and the new bytes land in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Kestrova.xml"));
    EXPECT_EQ(testsupport::ReadFile(dir / "real" / "Kestrova.xml"), "second");
}

TEST(AtomicFile, TemporaryFilesOfAKilledWriteAreRemoved) {
    testsupport::TempDir dir;
    auto path = dir / "Kestrova.xml";
    ASSERT_TRUE(common::WriteFileAtomically(path, "kept"));
    // Stale names are a dot, the target's file name, ".tmp-" and exactly six characters.
    const std::vector<std::string> stale = {".Kestrova.xml.tmp-a1B2c3", ".Kestrova.xml.tmp-XXXXXX"};
    // Each near miss breaks one part of the pattern: seven characters, another target, no leading
    // dot, or (below) a link instead of a plain file.
    const std::vector<std::string> others = {".Kestrova.xml.tmp-toolong", ".Other.xml.tmp-a1B2c3", "Kestrova.xml.tmp-a1B2c3",
                                             ".Kestrova.xml.tmp-link00"};
    for (const auto& name : stale) std::ofstream(dir / name) << "half";
    for (const auto& name : others) std::ofstream(dir / name) << "other";
    std::filesystem::remove(dir / ".Kestrova.xml.tmp-link00");
    std::filesystem::create_symlink(path, dir / ".Kestrova.xml.tmp-link00");  // not a plain file

    // The return value counts the files removed, here 2.
    EXPECT_EQ(common::RemoveStaleTemporaryFiles(path), stale.size());
    for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / name))) << name;
    EXPECT_EQ(testsupport::ReadFile(path), "kept");
}

}  // namespace
