/*
 * Tests the log writer: its fixed line layout with the category right-aligned in 25 columns, and
 * the caps on message and line length. It also covers which levels are written while logging is
 * off, re-creation of a deleted file, whole lines under concurrent writers, and the logging flag
 * that follows a setting. Each fixture test logs into its own isolated data folder.
 */
#include "common/Log.h"
#include "common/LoggingFlag.h"
#include "common/Settings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    testsupport::IsolatedFolders folders;
    std::filesystem::path path = folders.Data() / "Kestrova.log";
    common::CLog log;
    void SetUp() override { log.SetFileName(path); }
};

TEST(LogLine, MatchesTheDocumentedFormat) {
    // OutputWorker has 12 characters, so 13 spaces pad it to 25; "x" gets 24. A category longer
    // than 25 is printed whole.
    EXPECT_EQ(common::CLog::ComposeLine("12/06/26", "14:03:11", 0, "OutputWorker", "Creating FSUIPC Connection"),
              "12/06/26 14:03:11 0 [             OutputWorker] Creating FSUIPC Connection\n");
    EXPECT_EQ(common::CLog::ComposeLine("d", "t", 3, "x", "ends\n"), "d t 3 [                        x] ends\n")
        << "a message that ends with a line feed gets no second one";
    const std::string longCategory = "ACategoryLongerThanTwentyFiveChars";
    EXPECT_EQ(common::CLog::ComposeLine("d", "t", 1, longCategory.c_str(), "m"), "d t 1 [" + longCategory + "] m\n");
    // The 5000 characters are cut so that the whole line, newline included, is exactly kLineChars
    // long.
    std::string huge = common::CLog::ComposeLine("d", "t", 1, "c", std::string(5000, 'z'));
    EXPECT_EQ(huge.size(), common::CLog::kLineChars);
    EXPECT_EQ(huge.back(), '\n');
}

TEST_F(LogTest, OnlyErrorsAreWrittenWhileDisabled) {
    // While logging is disabled only level 3 reaches the file, so four writes give one line.
    for (int level = 0; level <= 3; ++level) log.Write(level, "mainframe", "level %d", level);
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d 3 \[ {16}mainframe\] level 3)")))
        << lines[0];

    // Once enabled, levels 0 to 2 are written too: 1 + 3 = 4 lines.
    log.Enable(true);
    for (int level = 0; level <= 2; ++level) log.Write(level, "mainframe", "level %d", level);
    EXPECT_EQ(ReadLines(path).size(), 4u);
}

TEST_F(LogTest, LongMessagesAreCutNotLost) {
    log.Write(3, "c", "%s", std::string(2000, 'a').c_str());
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u);
    // Everything after the "] " separator is the message, cut to kMessageChars characters.
    EXPECT_EQ(lines[0].substr(lines[0].find("] ") + 2), std::string(common::CLog::kMessageChars, 'a'));
}

TEST_F(LogTest, ADeletedFileIsCreatedAnew) {
    log.Write(3, "c", "first");
    // The file is removed between writes; the log must create it again, holding only the second
    // line.
    std::filesystem::remove(path);
    log.Write(3, "c", "second");
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("second"), std::string::npos);
}

TEST_F(LogTest, LinesFromManyThreadsNeverInterleave) {
    log.Enable(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) log.Write(1, "OutputWorker", "thread %d line %d %s", t, i, std::string(300, 'p').c_str());
        });
    }
    for (auto& thread : threads) thread.join();
    auto lines = ReadLines(path);
    // 4 threads × 200 lines gives 800. Each line must match the whole pattern, so any interleaved
    // fragment fails.
    ASSERT_EQ(lines.size(), 800u);
    const std::regex whole(R"(.* \[ {13}OutputWorker\] thread \d line \d+ p{300})");
    for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(LogTest, LoggingFlagFollowsTheSetting) {
    common::CSettings settings;
    common::CLoggingFlag flag;
    // With the setting absent, Apply takes no handle, and the static LoggingWanted stays false.
    flag.Apply(settings, log);  // off and not held: nothing changes
    EXPECT_FALSE(flag.Held());
    EXPECT_FALSE(common::CLoggingFlag::LoggingWanted());

    settings.SetInt("loggingenabled", 1, "");
    flag.Apply(settings, log);
    flag.Apply(settings, log);  // a second apply keeps the one handle
    EXPECT_TRUE(flag.Held());
    EXPECT_TRUE(log.Enabled());
    EXPECT_TRUE(common::CLoggingFlag::LoggingWanted());

    // Setting the value back to 0 releases the handle and disables the log.
    settings.SetInt("loggingenabled", 0, "");
    flag.Apply(settings, log);
    EXPECT_FALSE(flag.Held());
    EXPECT_FALSE(log.Enabled());
    EXPECT_FALSE(common::CLoggingFlag::LoggingWanted());
}

}  // namespace
