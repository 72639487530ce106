/*
 * Tests the controller log: the exact layout of one line, where each day's file goes and how often
 * its header appears, and which levels and message lengths reach the file. Each log is given a
 * clock as a lambda, so the tests pin the day that names the folder instead of using the real
 * time. The fixture's folders give the data root that the log path is checked against.
 */
#include "device/ControllerLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>


namespace {

// Each search restarts one character after the last hit, so overlapping matches count too: "aaa"
// holds "aa" twice.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A fixed local time.
std::time_t At(int year, int month, int day) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    // A tm_isdst of -1 lets mktime work out daylight saving itself, and the noon hour keeps an
    // hour's shift from moving the result onto another day.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

class ControllerLogTest : public ::testing::Test {
protected:
    testsupport::IsolatedFolders folders;
};

TEST_F(ControllerLogTest, LineLayout) {
    // The thread id is printed as 8 hex digits and the context is right-aligned in a field of 25
    // characters; the second line shows that a longer context is not cut and that a message ending
    // in a newline gets no second one.
    EXPECT_EQ(device::CControllerLog::ComposeLine("12/31/09", "23:59:58", 3, 0xABCD, "Ctx", "hello"),
              "12/31/09 23:59:58 3 [0000ABCD] [                      Ctx]: hello\n");
    EXPECT_EQ(device::CControllerLog::ComposeLine("12/31/09", "23:59:58", 3, 1, "CKestrovaController::ReadWithQueue",
                                                  "done\n"),
              "12/31/09 23:59:58 3 [00000001] [CKestrovaController::ReadWithQueue]: done\n");
}

TEST_F(ControllerLogTest, OneFilePerThreadAndDayWithOneHeader) {
    const std::time_t day1 = At(2026, 3, 9);
    // Two logs opened one after the other on the same day must share one file, and the header must
    // appear only once in it.
    for (int i = 0; i < 2; ++i) {
        device::CControllerLog log([day1] { return day1; });
        log.Open(true);
        log.Write(3, "Test", "fault %d", i);
    }
    device::CControllerLog first([day1] { return day1; });
    first.Open(true);
    ASSERT_EQ(first.Path().parent_path(), folders.Data() / "Controller Logs" / "03-09-26");
    const std::string text = testsupport::ReadFile(first.Path());
    EXPECT_EQ(Occurrences(text, "** Kestrova Controller Log\n"), 1u);
    // Four lines of 80 stars belong to that single header, so any second header would raise this
    // count.
    EXPECT_EQ(Occurrences(text, std::string(80, '*') + "\n"), 4u);
    EXPECT_NE(text.find("** Module Name:     /"), std::string::npos);
    EXPECT_NE(text.find("[                     Test]: fault 0\n"), std::string::npos);
    EXPECT_NE(text.find("[                     Test]: fault 1\n"), std::string::npos);

    const std::time_t day2 = At(2026, 3, 10);
    device::CControllerLog next([day2] { return day2; });
    next.Open(true);
    next.Write(3, "Test", "next day");
    // A new day gives a new folder, and the first log there writes its own header.
    EXPECT_NE(next.Path().parent_path(), first.Path().parent_path());
    EXPECT_EQ(Occurrences(testsupport::ReadFile(next.Path()), "** Kestrova Controller Log\n"), 1u);
}

TEST_F(ControllerLogTest, LevelsAndMessageLimits) {
    device::CControllerLog log;
    log.Open(false);  // logging is not wanted: only level 3 lines
    log.Write(1, "Test", "quiet");
    log.Write(3, "Test", "loud");
    // One character over kMessageChars drops the whole message, while exactly kMessageChars is
    // written in full, so the limit includes the last character.
    log.Write(3, "Test", "%s", std::string(device::CControllerLog::kMessageChars + 1, 'x').c_str());
    log.Write(3, "Test", "%s", std::string(device::CControllerLog::kMessageChars, 'y').c_str());
    const std::string text = testsupport::ReadFile(log.Path());
    EXPECT_EQ(text.find("quiet"), std::string::npos);
    EXPECT_NE(text.find("]: loud\n"), std::string::npos);
    EXPECT_EQ(text.find('x'), std::string::npos) << "a message that does not fit is not written";
    EXPECT_NE(text.find(std::string(device::CControllerLog::kMessageChars, 'y') + "\n"), std::string::npos);
}

}  // namespace
