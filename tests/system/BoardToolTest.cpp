// ksv-board as a user meets it: help, argument errors, and a served board
// that shows what the program drives and sends the switches it is given.
#include "device/KestrovaControllers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

struct ToolResult {
    // Stays -1 when the tool did not end within the wait or was ended by a signal.
    int status = -1;
    std::string output;
};

// Runs ksv-board and collects its standard output until the output ends or no line comes for 20 s.
// Then it waits for the exit status.
ToolResult RunBoardTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(testsupport::BinDir() / "ksv-board").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess tool(argv);
    ToolResult result;
    while (auto line = tool.ReadLine(20s)) result.output += *line + "\n";
    result.status = tool.Wait(20s);
    return result;
}

TEST(BoardToolTest, HelpExplainsEveryCommand) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"serve", "--help"}, {"press", "--help"}, {"release", "--help"}, {"toggle", "--help"},
        {"unplug", "--help"}, {"plug", "--help"}, {"state", "--help"},
    };
    for (const auto& args : cases) {
        const ToolResult result = RunBoardTool(args);
        EXPECT_EQ(result.status, 0) << args[0];
        EXPECT_NE(result.output.find("Usage: ksv-board"), std::string::npos) << args[0];
        // For a command's own help, args[0] is that command's name and must appear in the text.
        // Plain "--help" gets only the usage check.
        if (args.size() > 1) {
            EXPECT_NE(result.output.find(args[0]), std::string::npos) << args[0];
        }
    }
    // The serve help must name the FFFF product and the state help the lit_leds field.
    EXPECT_NE(RunBoardTool({"serve", "--help"}).output.find("FFFF"), std::string::npos);
    EXPECT_NE(RunBoardTool({"state", "--help"}).output.find("lit_leds"), std::string::npos);
}

TEST(BoardToolTest, BadArgumentsExitWithStatus2) {
    testsupport::IsolatedFolders folders;
    // Each case must fail as a usage error with status 2. A well-formed command for a board that
    // is not served gives 1 instead, as the last test checks.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"serve"},
        {"serve", "9999:AB12"},
        {"serve", "4102:123456789"},
        {"serve", "4102"},
        {"serve", "4102:AB/12"},
        {"serve", "4102:AB12", "--bogus"},
        {"press", "AB12", "0"},
        {"press", "AB12", "129"},
        {"toggle", "AB12", "x"},
        {"release", "AB12"},
        {"unplug", "123456789"},
        {"state", "AB12", "--xml"},
    };
    for (const auto& args : cases) {
        std::string text;
        // Joins the arguments into the failure message, so a failing case can be told apart.
        for (const auto& a : args) text += a + " ";
        EXPECT_EQ(RunBoardTool(args).status, 2) << text;
    }
}

// Stopping serve pulls its boards: their sockets go, with or without windows.
TEST(BoardToolTest, ServeStopsCleanlyOnSigterm) {
    testsupport::IsolatedFolders folders;
    // Qt's offscreen platform lets the --window run create its windows without a display.
    testsupport::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    for (bool window : {false, true}) {
        std::vector<std::string> argv{(testsupport::BinDir() / "ksv-board").string(), "serve", "4102:AB12",
                                      "FFFF:EMPTY"};
        if (window) argv.push_back("--window");
        testsupport::ChildProcess server(argv);
        bool ready = false;
        // ready stays false when the output ends, or stalls for 20 s, before the "ready" line.
        while (auto line = server.ReadLine(20s)) {
            if (*line == "ready") {
                ready = true;
                break;
            }
        }
        ASSERT_TRUE(ready) << "window " << window;
        EXPECT_TRUE(std::filesystem::is_socket(folders.Runtime() / "boards" / "AB12"));
        // The second board, FFFF:EMPTY, must be served and report its product.
        const ToolResult state = RunBoardTool({"state", "EMPTY", "--json"});
        EXPECT_NE(state.output.find("\"product\":\"FFFF\""), std::string::npos) << state.output;
        // Kill returns the raw wait status. Only a normal exit with code 0 passes; death by the
        // signal itself fails.
        const int status = server.Kill(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "window " << window << " status " << status;
        // Both of the board's entries under the runtime folder, its socket and its control entry,
        // must be gone once serve has ended.
        EXPECT_FALSE(std::filesystem::exists(folders.Runtime() / "boards" / "AB12")) << "window " << window;
        EXPECT_FALSE(std::filesystem::exists(folders.Runtime() / "board-control" / "AB12")) << "window " << window;
    }
}

class ServedBoardTest : public ::testing::Test {
protected:
    // folders is the first member, so its environment variables are set before the server starts,
    // which inherits them, and before the controllers are made.
    void SetUp() override {
        server = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{(testsupport::BinDir() / "ksv-board").string(), "serve", "4102:AB12"});
        for (;;) {
            auto line = server->ReadLine(20s);
            ASSERT_TRUE(line) << "ksv-board serve did not get ready";
            if (*line == "ready") break;
        }
        // A fatal failure in SetUp skips the test body, so the tests use controller unchecked. The
        // pointer is owned by the controllers map and stays valid until CloseAll or the fixture's
        // destruction.
        ASSERT_TRUE(controllers.OpenAll());
        controller = controllers.Controllers().begin()->second.get();
    }

    testsupport::IsolatedFolders folders;
    std::unique_ptr<testsupport::ChildProcess> server;
    device::CKestrovaControllers controllers;
    device::CKestrovaController* controller = nullptr;
};

TEST_F(ServedBoardTest, StateShowsWhatTheProgramDrives) {
    ASSERT_TRUE(controller->EnableLeds(true));
    ASSERT_EQ(controller->SetLed(1, true, false), 0);
    // LEDs 1 and 256 must both appear in lit_leds, in that order.
    ASSERT_EQ(controller->SetLed(256, true, false), 0);
    ASSERT_TRUE(controller->SetPortBit(0, 3, true));
    const ToolResult json = RunBoardTool({"state", "AB12", "--json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_NE(json.output.find("\"serial\":\"AB12\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"product\":\"4102\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"leds_enabled\":true"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"lit_leds\":[1,256]"), std::string::npos) << json.output;
    // Ports read 255 by default, and setting bit 3 of port 0 shows as that bit cleared: 255 - 8 =
    // 247, which is F7 in the text form below.
    EXPECT_NE(json.output.find("\"ports\":[247,255,255,255]"), std::string::npos) << json.output;
    // LED 1 alone lit gives the first row [1,0,0,0].
    EXPECT_NE(json.output.find("\"led_rows\":[[1,0,0,0],"), std::string::npos) << json.output;

    // The LEDs are cleared before the text form is read. The display write given 9 must then show
    // under digits 8-10.
    ASSERT_EQ(controller->ClearLeds(), 0);
    ASSERT_EQ(controller->WriteDisplay(9, "12.3", -1, 0, ' '), 0);
    const ToolResult text = RunBoardTool({"state", "AB12"});
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("digits 8-10: 12.3\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("ports: F7 FF FF FF\n"), std::string::npos) << text.output;
}

TEST_F(ServedBoardTest, SwitchCommandsReachTheProgram) {
    std::mutex lock;  // guards changes
    std::condition_variable changed;
    std::vector<std::pair<int, int>> changes;
    ASSERT_TRUE(controller->EnableSwitches(
        true,
        [&](const char*, int number, int state, void*) {
            if (number == 0) return 1;  // the start call
            // The lock is needed because the switch thread calls this while the test thread waits
            // on `changed`.
            std::lock_guard guard(lock);
            changes.emplace_back(number, state);
            changed.notify_all();
            return 1;
        },
        nullptr, true));
    auto waitFor = [&](std::size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 20s, [&] { return changes.size() >= count; });
    };
    // The first frame reports every switch as it stands.
    ASSERT_TRUE(waitFor(128));
    {
        // Drops the 128 reports of the first frame, so only the commands' own changes are counted.
        std::lock_guard guard(lock);
        changes.clear();
    }
    // Each command is waited for before the next one runs, which fixes the order of changes.
    // Toggling switch 128 while it is released gives state 1.
    ASSERT_EQ(RunBoardTool({"press", "AB12", "17"}).status, 0);
    ASSERT_TRUE(waitFor(1));
    ASSERT_EQ(RunBoardTool({"toggle", "AB12", "128"}).status, 0);
    ASSERT_TRUE(waitFor(2));
    ASSERT_EQ(RunBoardTool({"release", "AB12", "17"}).status, 0);
    ASSERT_TRUE(waitFor(3));
    // Held until the end, so the callback cannot add to the vector during the comparison.
    std::lock_guard guard(lock);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{17, 1}, {128, 1}, {17, 0}}));
}

TEST_F(ServedBoardTest, CommandsForABoardNotServedFail) {
    const ToolResult result = RunBoardTool({"press", "NONE", "1"});
    // A well-formed command for a board that is not served exits with 1, apart from the 2 of a
    // usage error.
    EXPECT_EQ(result.status, 1);
}

}  // namespace
