/*
 * Tests the version comparison and the parser for the version file's single line. IsNewer is
 * checked on a table of offered and current pairs. VersionFile::Parse is checked on good lines, on
 * lines it must refuse and on an overlong line. CModuleVersion::FromText is checked on full and
 * two-part texts through its packed High and Low halves.
 */
#include "VersionFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using updater::CModuleVersion;
using updater::IsNewer;
using updater::VersionFile;

// One row of the table: whether IsNewer(offered, current) should hold.
struct Comparison {
    CModuleVersion offered;
    CModuleVersion current;
    bool newer;
};

TEST(VersionComparison, MajorThenMinorThenBuildThenRevision) {
    const Comparison cases[] = {
        {{3, 0, 0, 0}, {3, 0, 0, 0}, false},      // equal
        {{3, 0, 0, 1}, {3, 0, 0, 0}, true},       // a newer revision alone
        {{3, 0, 1, 0}, {3, 0, 0, 9}, true},       // build outranks revision
        {{3, 1, 0, 0}, {3, 0, 9, 9}, true},       // minor outranks build
        {{4, 0, 0, 0}, {3, 9, 9, 9}, true},       // major outranks minor
        {{3, 0, 0, 0}, {3, 0, 0, 1}, false},      // older revision
        {{2, 9, 9, 9}, {3, 0, 0, 0}, false},      // older major, higher rest
        {{3, 0, 65535, 0}, {3, 0, 1, 65535}, true},  // halves compared as numbers, not text
        {{3, 10, 0, 0}, {3, 9, 0, 0}, true},      // "10" > "9" numerically
    };
    for (const auto& c : cases) {
        // On failure, both versions are printed as dotted quads.
        EXPECT_EQ(IsNewer(c.offered, c.current), c.newer)
            << c.offered.major << '.' << c.offered.minor << '.' << c.offered.build << '.' << c.offered.revision
            << " vs " << c.current.major << '.' << c.current.minor << '.' << c.current.build << '.'
            << c.current.revision;
    }
}

TEST(VersionFile, ParsesVersionArchiveAndInstaller) {
    // The trailing "\r\n" must not end up in the installer field.
    auto file = VersionFile::Parse("3.1.2.4,https://example.org/rel/KSV-3.1.zip,setup/install.sh\r\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version.major, 3);
    EXPECT_EQ(file->version.minor, 1);
    EXPECT_EQ(file->version.build, 2);
    EXPECT_EQ(file->version.revision, 4);
    EXPECT_EQ(file->archiveUrl, "https://example.org/rel/KSV-3.1.zip");
    EXPECT_EQ(file->installer, "setup/install.sh");
}

TEST(VersionFile, SplitsAtTheFirstCommaAfterTheVersion) {
    // Only the first two commas split the line, so an installer name may itself contain commas.
    auto file = VersionFile::Parse("1.2.3.4,http://127.0.0.1/a.zip,name,with,commas\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->archiveUrl, "http://127.0.0.1/a.zip");
    EXPECT_EQ(file->installer, "name,with,commas");
}

TEST(VersionFile, RefusesLinesThatDoNotStartWithFourNumbers) {
    const char* bad[] = {
        "",
        "not a version",
        "3.0.0,http://h/a.zip,setup",          // three numbers
        "3.0.0.x,http://h/a.zip,setup",        // fourth not a number
        "3.0.0.0 http://h/a.zip,setup",        // no comma after the version
        "3.0.0.0,http://h/a.zip",              // no installer
        "<html><body>Error</body></html>",     // a server's error page
    };
    // Each line must give an empty result.
    for (const char* line : bad) EXPECT_FALSE(VersionFile::Parse(line)) << line;
}

TEST(VersionFile, ReadsOnlyTheFirst1024Characters) {
    std::string line = "1.0.0.0,http://h/a.zip,";
    // The line plus the installer is exactly kMaxLineChars long, so "TAIL" falls past the limit
    // and is dropped.
    std::string installer(VersionFile::kMaxLineChars - line.size(), 'i');
    auto file = VersionFile::Parse(line + installer + "TAIL");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->installer, installer);
}

TEST(ModuleVersion, ReadsTheProgramsVersionText) {
    auto full = CModuleVersion::FromText("3.0.1.7");
    ASSERT_TRUE(full);
    // Low packs the build into the upper 16 bits and the revision into the lower 16: (1 << 16) | 7
    // is 65543.
    EXPECT_EQ(full->Low(), (1u << 16) | 7u);
    auto shortForm = CModuleVersion::FromText("3.2");
    ASSERT_TRUE(shortForm);
    // High packs major and minor the same way: (3 << 16) | 2 is 196610. The missing build and
    // revision read as 0.
    EXPECT_EQ(shortForm->High(), (3u << 16) | 2u);
    EXPECT_EQ(shortForm->Low(), 0u);
    EXPECT_FALSE(CModuleVersion::FromText(""));
}

}  // namespace
