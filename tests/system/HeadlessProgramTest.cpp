/*
 * Starts kestrova --headless in isolated folders with logging turned on in its saved
 * configuration. The first test checks the first status line, that a second instance started while
 * the first runs exits with 0 within 10 s, that SIGTERM ends the first with exit status 0, and
 * that the log holds both the start and the stop lines. The second test checks that an unknown
 * option makes the program exit with code 2.
 */
#include "TestSupport.h"

#include "common/Settings.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

std::string Kestrova() { return (testsupport::BinDir() / "kestrova").string(); }

class HeadlessProgram : public ::testing::Test {
protected:
    testsupport::IsolatedFolders folders;
};

TEST_F(HeadlessProgram, StartsLogsAndStopsCleanlyOnSigterm) {
    // Logging on in the configuration: the start line must reach the log.
    common::CSettings settings;
    settings.SetInt("loggingenabled", 1, "");
    ASSERT_TRUE(common::SaveSettingsToFile(settings, folders.Data() / "Kestrova.xml", nullptr));

    ChildProcess program({Kestrova(), "--headless"});
    auto line = program.ReadLine(20s);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, "[2] Ready");

    // A second instance ends at once without touching anything.
    ChildProcess second({Kestrova(), "--headless"});
    EXPECT_EQ(second.Wait(10s), 0);

    // Kill returns the wait status, read with the POSIX WIFEXITED and WEXITSTATUS macros.
    int status = program.Kill(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream log(folders.Data() / "Kestrova.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("[                mainframe] Kestrova KPM starting"), std::string::npos) << all;
    EXPECT_NE(all.find("Kestrova KPM stopping"), std::string::npos) << all;
}

TEST_F(HeadlessProgram, RejectsUnknownArguments) {
    ChildProcess program({Kestrova(), "--no-such-option"});
    EXPECT_EQ(program.Wait(10s), 2);
}

}  // namespace
