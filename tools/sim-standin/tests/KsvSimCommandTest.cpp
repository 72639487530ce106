/*
 * Runs the built ksv-sim as child processes and checks exit statuses and the lines on standard
 * output. Bad arguments must exit 2, help must exit 0, and control commands with no server must
 * exit 1. With a serve child running, get, set, fault, log and stats are checked end to end. Each
 * test holds an IsolatedFolders for its whole run.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string KsvSimPath() { return (testsupport::BinDir() / "ksv-sim").string(); }

struct CommandResult {
    int status;
    std::vector<std::string> lines;
};

// Runs ksv-sim with the arguments; standard error goes to the test's log.
CommandResult RunKsvSim(const std::vector<std::string>& args) {
    std::vector<std::string> argv {KsvSimPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess child(argv);
    // Reads output until ReadLine gives nothing within five seconds, then waits for the exit
    // status; only standard output is collected.
    CommandResult result {-1, {}};
    while (auto line = child.ReadLine(5s)) result.lines.push_back(*line);
    result.status = child.Wait(5s);
    return result;
}

class KsvSimCommandTest : public ::testing::Test {
protected:
    testsupport::IsolatedFolders folders;
};

class BadArgumentsTest : public KsvSimCommandTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BadArgumentsTest, ExitWithStatus2) { EXPECT_EQ(RunKsvSim(GetParam()).status, 2); }

// Among the cases, offset 0x10000 lies past the 65536 bytes, and a Word at 0xFFFF needs bytes
// 0xFFFF and 0x10000, so it runs past the end too; 256 and -129 are just outside the Byte and
// ShortInt ranges.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArgumentsTest,
    ::testing::Values(std::vector<std::string> {}, std::vector<std::string> {"bogus"},
                      std::vector<std::string> {"serve", "--nope"}, std::vector<std::string> {"serve", "--wideclient", "--wideclient"},
                      std::vector<std::string> {"get", "0x10"},
                      std::vector<std::string> {"get", "0xZZ", "Byte"}, std::vector<std::string> {"get", "0x10", "Quad"},
                      std::vector<std::string> {"get", "0x10000", "Byte"},
                      std::vector<std::string> {"get", "0xFFFF", "Word"},
                      std::vector<std::string> {"set", "0x10", "Byte", "256"},
                      std::vector<std::string> {"set", "0x10", "ShortInt", "-129"},
                      std::vector<std::string> {"set", "0x10", "Float64", "1.5x"},
                      std::vector<std::string> {"log", "extra"}, std::vector<std::string> {"fault", "maybe"}));

TEST_F(KsvSimCommandTest, EveryCommandHasHelp) {
    for (const char* command : {"serve", "get", "set", "log", "fault"}) {
        const auto result = RunKsvSim({command, "--help"});
        EXPECT_EQ(result.status, 0) << command;
        ASSERT_FALSE(result.lines.empty()) << command;
        // rfind at position 0 is a starts-with check.
        EXPECT_EQ(result.lines[0].rfind(std::string("Usage: ksv-sim ") + command, 0), 0u) << result.lines[0];
    }
    EXPECT_EQ(RunKsvSim({"--help"}).status, 0);
}

// The failure message goes to standard error, so stdout stays empty.
TEST_F(KsvSimCommandTest, ControlCommandsWithoutAServerFail) {
    const auto result = RunKsvSim({"get", "0x0BC0", "Word"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.lines.empty());
}

TEST_F(KsvSimCommandTest, GetAndSetTalkToTheRunningServer) {
    // --exit-with-parent stops the server if the test process ends; its first line announces what
    // it serves.
    testsupport::ChildProcess server({KsvSimPath(), "serve", "--exit-with-parent"});
    const auto ready = server.ReadLine(10s);
    ASSERT_TRUE(ready && ready->rfind("ksv-sim: serving UIPCMAIN", 0) == 0);

    // The version a client checks is there from the start.
    EXPECT_EQ(RunKsvSim({"get", "0x3304", "longword"}).lines, std::vector<std::string> {"429391877"});
    EXPECT_EQ(RunKsvSim({"get", "0x330A", "Word"}).lines, std::vector<std::string> {"64222"});

    struct Case {
        const char* type;
        const char* value;
        const char* printed;
    };
    // Type names match in any case, hex input prints as decimal (0x7FFF as 32767), and 0.1 prints
    // back as 0.1.
    for (const Case& c : {Case {"Float64", "1.5", "1.5"}, Case {"float64", "0.1", "0.1"},
                          Case {"ShortInt", "-128", "-128"}, Case {"SMALLINT", "0x7FFF", "32767"},
                          Case {"LongWord", "4294967295", "4294967295"}, Case {"LongInt", "-2", "-2"}}) {
        EXPECT_EQ(RunKsvSim({"set", "0x0BC0", c.type, c.value}).status, 0) << c.type;
        const auto got = RunKsvSim({"get", "0x0BC0", c.type});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.lines, std::vector<std::string> {c.printed}) << c.type << " " << c.value;
    }
    // The same bytes read with another width and sign.
    RunKsvSim({"set", "0x0BC0", "Word", "65535"});
    // The Word 65535 reads as SmallInt -1, and either byte of it is 255.
    EXPECT_EQ(RunKsvSim({"get", "0x0BC0", "SmallInt"}).lines, std::vector<std::string> {"-1"});
    EXPECT_EQ(RunKsvSim({"get", "0x0BC0", "Byte"}).lines, std::vector<std::string> {"255"});

    // no-reply is set and then cleared with none; neither control command counts as a client
    // write, so log stays empty.
    EXPECT_EQ(RunKsvSim({"fault", "no-reply"}).status, 0);
    EXPECT_EQ(RunKsvSim({"fault", "none"}).status, 0);
    const auto log = RunKsvSim({"log"});
    EXPECT_EQ(log.status, 0);
    EXPECT_TRUE(log.lines.empty());  // control writes are not client writes

    server.Kill(SIGTERM);
    // Once the server has been killed, control commands fail with status 1.
    EXPECT_EQ(RunKsvSim({"log"}).status, 1);
}

// Set and get come over the control socket, so all three counters stay at zero.
TEST_F(KsvSimCommandTest, StatsCountsFromZeroAndControlCommandsAreNotCounted) {
    testsupport::ChildProcess server({KsvSimPath(), "serve", "--exit-with-parent"});
    ASSERT_TRUE(server.ReadLine(10s));
    RunKsvSim({"set", "0x0BC0", "Word", "1"});
    RunKsvSim({"get", "0x0BC0", "Word"});
    const auto stats = RunKsvSim({"stats"});
    EXPECT_EQ(stats.status, 0);
    EXPECT_EQ(stats.lines, (std::vector<std::string> {"exchanges 0", "reads 0", "writes 0"}));
    EXPECT_EQ(RunKsvSim({"stats", "extra"}).status, 2);
    const auto help = RunKsvSim({"stats", "--help"});
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines[0], "Usage: ksv-sim stats");
}

// The second serve, in the same folders, must exit with status 1 while the first still runs.
TEST_F(KsvSimCommandTest, ASecondServerInTheSameFolderIsRefused) {
    testsupport::ChildProcess first({KsvSimPath(), "serve", "--exit-with-parent"});
    ASSERT_TRUE(first.ReadLine(10s));
    testsupport::ChildProcess second({KsvSimPath(), "serve", "--exit-with-parent"});
    EXPECT_EQ(second.Wait(5s), 1);
}

}  // namespace
