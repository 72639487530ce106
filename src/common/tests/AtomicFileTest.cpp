#include "common/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AtomicFile, ReplacesContentsAndKeepsPermissions) {
    testsupport::TempDir dir;
    auto path = dir / "Kestrova.xml";
    ASSERT_TRUE(common::WriteFileAtomically(path, "first"));
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(common::WriteFileAtomically(path, "second, longer"));
    EXPECT_EQ(Slurp(path), "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AtomicFile, FailureLeavesTheTargetAndSaysWhy) {
    testsupport::TempDir dir;
    std::string error;
    EXPECT_FALSE(common::WriteFileAtomically(dir / "no-such-folder" / "x.xml", "data", &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;

    // A directory in the target's place cannot be replaced by a file.
    std::filesystem::create_directory(dir / "taken");
    std::ofstream(dir / "taken" / "keep") << "kept";
    EXPECT_FALSE(common::WriteFileAtomically(dir / "taken", "data", &error));
    EXPECT_EQ(Slurp(dir / "taken" / "keep"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
