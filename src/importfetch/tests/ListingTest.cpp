#include "Description.h"
#include "Listing.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

using importfetch::FileKind;
using importfetch::KindOf;

TEST(FileKind, TakenFromTheLetterAfterTheFirstDash) {
    struct Case {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"B737-I-Gear lever.xml", FileKind::Input},   {"B737-i-Gear.xml", FileKind::Input},
        {"B737-O-Gear light.xml", FileKind::Output},  {"B737-o-x.xml", FileKind::Output},
        {"B737-B-Overhead.xml", FileKind::Board},     {"B737-b-Overhead.xml", FileKind::Board},
        {"B737-U-Other.xml", FileKind::None},         {"readme.txt", FileKind::None},
        {"trailing-", FileKind::None},                {"A-B-I-x.xml", FileKind::Board},
    };
    for (const auto& c : cases) EXPECT_EQ(KindOf(c.name), c.kind) << c.name;
}

TEST(Listing, FolderNamesThatCouldLeaveTheDownloadFolderAreRefused) {
    std::vector<std::string> refused;
    auto folders = importfetch::ParseFolderListing(
        "B737\r\nA320 Family\n../evil\n..\n.\na/b\n/etc\nc:\\temp\nback\\slash\nbell\a\n\nCessna 172", &refused);
    EXPECT_EQ(folders, (std::vector<std::string> {"B737", "A320 Family", "Cessna 172"}));
    EXPECT_EQ(refused.size(), 8u);
}

TEST(Listing, FileLinesWithoutACommaAreIgnored) {
    std::vector<std::string> refused;
    auto files = importfetch::ParseFileListing(
        "B737-I-Gear.xml,1700000000\r\nno comma here\nreadme.txt, 86400\n../../evil.xml,5\n/abs.xml,5\nsub/x.xml,5\n",
        &refused);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "B737-I-Gear.xml");
    EXPECT_EQ(files[0].time, 1700000000);
    EXPECT_EQ(files[1].name, "readme.txt");
    EXPECT_EQ(files[1].time, 86400);
    EXPECT_EQ(refused, (std::vector<std::string> {"../../evil.xml", "/abs.xml", "sub/x.xml"}));
}

TEST(Listing, DatesAreShownInLocalTime) {
    testsupport::ScopedEnv zone("TZ", "EST5");
    ::tzset();
    EXPECT_EQ(importfetch::FormatDate(0), "December 31, 1969");
    EXPECT_EQ(importfetch::FormatTime(0), "07:00:00 PM");
    EXPECT_EQ(importfetch::FormatDate(1700000000), "November 14, 2023");
    EXPECT_EQ(importfetch::FormatTime(1700000000), "05:13:20 PM");
    {
        testsupport::ScopedEnv utc("TZ", "UTC0");
        ::tzset();
        EXPECT_EQ(importfetch::FormatTime(1700000000), "10:13:20 PM");
    }
    ::tzset();
}

class DescriptionTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& text) {
        auto path = folder / "file.xml";
        std::ofstream(path) << text;
        return path;
    }
    testsupport::TempDir folder;
};

TEST_F(DescriptionTest, BoardFilesCarryTheModulesDescriptionPortFilesTheItems) {
    auto board = Write(
        "<veltranelimited><kestrova><export version=\"1.0\"><description><![CDATA[Whole overhead]]></description>"
        "<items><item displayname=\"a\"><description><![CDATA[port a]]></description></item></items>"
        "</export></kestrova></veltranelimited>");
    auto asBoard = importfetch::ReadDescription(board, true);
    EXPECT_TRUE(asBoard.ok);
    EXPECT_EQ(asBoard.text, "Whole overhead");
    auto asPort = importfetch::ReadDescription(board, false);
    EXPECT_TRUE(asPort.ok);
    EXPECT_EQ(asPort.text, "port a");
}

TEST_F(DescriptionTest, MissingPartsAndBrokenFilesSayWhy) {
    auto noItem = Write("<veltranelimited><kestrova><export><items/></export></kestrova></veltranelimited>");
    EXPECT_EQ(importfetch::ReadDescription(noItem, false).text, "Unable to locate item node");
    EXPECT_EQ(importfetch::ReadDescription(noItem, true).text, "No description available.");
    auto noDescription =
        Write("<veltranelimited><kestrova><export><items><item/></items></export></kestrova></veltranelimited>");
    EXPECT_EQ(importfetch::ReadDescription(noDescription, false).text, "No description available.");
    auto broken = Write("<veltranelimited><kestrova>");
    EXPECT_FALSE(importfetch::ReadDescription(broken, true).ok);
    EXPECT_EQ(importfetch::ReadDescription(broken, true).text, "Error parsing document");

    EXPECT_TRUE(importfetch::HasDescriptionType("x-B-y.XML"));
    EXPECT_FALSE(importfetch::HasDescriptionType("readme.txt"));
    EXPECT_TRUE(importfetch::IsCompleteBoardFile("B737-B-Overhead.xml"));
    EXPECT_FALSE(importfetch::IsCompleteBoardFile("B737-I-Gear.xml"));
}

}  // namespace
