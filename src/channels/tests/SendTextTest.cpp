#include "FakeKeystrokeBackend.h"
#include "channels/SendText.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace channels {
namespace {

using testing::FakeKeystrokeBackend;
using Calls = std::vector<std::string>;

constexpr WindowHandle kTarget = 7;
constexpr WindowHandle kOther = 9;

class SendTextTest : public ::testing::Test {
protected:
    SendTextTest() {
        backend.windows[kTarget] = {"Target", "Target window", 0, 0};
        backend.windows[kOther] = {"Other", "Other window", 0, 0};
    }

    CSendText MakeSender() {
        return CSendText(backend, [this](std::chrono::milliseconds duration) { sleeps.push_back(duration.count()); });
    }

    FakeKeystrokeBackend backend;
    std::vector<long long> sleeps;
};

struct ScriptCase {
    const char* script;
    Calls keys;
};

TEST_F(SendTextTest, ForegroundKeysFollowTheScript) {
    const ScriptCase cases[] = {
        {"<SHIFT>a</SHIFT>", {"key 10 2a down", "key 41 1e down", "key 41 1e up", "key 10 2a up"}},
        {"A", {"key 41 1e down", "key 41 1e up"}},  // capitals need an explicit SHIFT
        {"<f1>", {"key 70 3b down", "key 70 3b up"}},
        {"</F1>", {"key 70 3b down", "key 70 3b up"}},  // F1 cannot be held
        {"<LT>", {"key bc 33 down", "key bc 33 up"}},   // the "<" key without SHIFT
        {"a<b", {"key 41 1e down", "key 41 1e up"}},
        {"x<", {"key 58 2d down", "key 58 2d up"}},
        {"<DOWN><Up>", {"key 28 50 down", "key 28 50 up", "key 26 48 down ext", "key 26 48 up ext"}},
        {"<Space>x", {"key 58 2d down", "key 58 2d up"}},  // unknown names send nothing
        {"<DELAY>5b", {"key 42 30 down", "key 42 30 up"}},  // unclosed delay skips one character
        {"<ctrl>", {"key 11 1d down"}},
        {"<CTRL", {"key 54 14 down", "key 54 14 up", "key 52 13 down", "key 52 13 up", "key 4c 26 down",
                   "key 4c 26 up"}},  // "<C" dropped, the rest typed
    };
    for (const auto& c : cases) {
        backend.calls.clear();
        EXPECT_TRUE(MakeSender().Send(c.script, 0, SendMode::ForegroundKeys, 0, 0));
        EXPECT_EQ(backend.calls, c.keys) << c.script;
    }
}

TEST_F(SendTextTest, ForegroundKeysPauseBeforeEachPressAndRelease) {
    EXPECT_TRUE(MakeSender().Send("<SHIFT>a</SHIFT>", 0, SendMode::ForegroundKeys, 0, 0));
    EXPECT_EQ(sleeps, (std::vector<long long> {10, 10, 50, 50}));
}

TEST_F(SendTextTest, DelayPausesWholeSeconds) {
    const std::pair<const char*, std::vector<long long>> cases[] = {
        {"<DELAY>3</DELAY>", {3000}},
        {"<delay>2</Delay>", {2000}},
        {"<DELAY>x</DELAY>", {}},
        {"<DELAY> 1x</DELAY>", {1000}},
        {"<DELAY>-4</DELAY>", {}},
        // No single pause is longer than an action's longest (30 s).
        {"<DELAY>99999</DELAY>", {30000}},
        {"a<DELAY>1</DELAY>b", {10, 50, 1000, 10, 50}},
    };
    for (const auto& [script, expected] : cases) {
        sleeps.clear();
        backend.calls.clear();
        MakeSender().Send(script, 0, SendMode::ForegroundKeys, 0, 0);
        EXPECT_EQ(sleeps, expected) << script;
    }
    // The delay's own text is never typed.
    EXPECT_EQ(backend.calls, (Calls {"key 41 1e down", "key 41 1e up", "key 42 30 down", "key 42 30 up"}));
    EXPECT_EQ(DelaySeconds("99999999999"), INT_MAX);
}

TEST_F(SendTextTest, MessageModesSendKeyDownCharAndKeyUp) {
    const struct {
        SendMode mode;
        const char* script;
        Calls messages;
    } cases[] = {
        // A character that needs SHIFT gets its SHIFT press and release around it.
        {SendMode::SendMessages, "<LT>", {"msg 7 100 10 2a0001 send", "msg 7 100 bc 330001 send",
                                          "msg 7 102 3c 330001 send", "msg 7 101 bc c0330001 send",
                                          "msg 7 101 10 c02a0001 send"}},
        {SendMode::PostMessages, "H", {"msg 7 100 10 2a0001 post", "msg 7 100 48 230001 post",
                                       "msg 7 102 48 230001 post", "msg 7 101 48 c0230001 post",
                                       "msg 7 101 10 c02a0001 post"}},
        // ... but not a second one while the script holds SHIFT itself.
        {SendMode::SendMessages, "<SHIFT>H</SHIFT>",
         {"msg 7 100 10 2a0001 send", "msg 7 100 48 230001 send", "msg 7 102 48 230001 send",
          "msg 7 101 48 c0230001 send", "msg 7 101 10 c02a0001 send"}},
        // What the script leaves held is let go of at its end, latest first.
        {SendMode::PostMessages, "<CTRL><SHIFT>a",
         {"msg 7 100 11 1d0001 post", "msg 7 100 10 2a0001 post", "msg 7 100 41 1e0001 post",
          "msg 7 102 61 1e0001 post", "msg 7 101 41 c01e0001 post", "msg 7 101 10 c02a0001 post",
          "msg 7 101 11 c01d0001 post"}},
        // Held keys get no character; UP carries the extended flag, DOWN does not.
        {SendMode::SendMessages, "<SHIFT>a</SHIFT>",
         {"msg 7 100 10 2a0001 send", "msg 7 100 41 1e0001 send", "msg 7 102 61 1e0001 send",
          "msg 7 101 41 c01e0001 send", "msg 7 101 10 c02a0001 send"}},
        {SendMode::SendMessages, "<UP><DOWN>",
         {"msg 7 100 26 1480001 send", "msg 7 102 26 1480001 send", "msg 7 101 26 c1480001 send",
          "msg 7 100 28 500001 send", "msg 7 102 28 500001 send", "msg 7 101 28 c0500001 send"}},
        // A character without a key still goes out, its character sign-extended.
        {SendMode::PostMessages, "\xE9",
         {"msg 7 100 ff 1 post", "msg 7 102 ffffffffffffffe9 1 post", "msg 7 101 ff c0000001 post"}},
        // The modifier is held on the keyboard around its messages.
        {SendMode::MagentaMessages, "<ALT>1</ALT>",
         {"key 12 38 down", "msg 7 100 12 380001 send", "msg 7 100 31 20001 send", "msg 7 102 31 20001 send",
          "msg 7 101 31 c0020001 send", "key 12 38 up", "msg 7 101 12 c0380001 send"}},
    };
    for (const auto& c : cases) {
        backend.calls.clear();
        sleeps.clear();
        EXPECT_TRUE(MakeSender().Send(c.script, kTarget, c.mode, 1, 0));
        EXPECT_EQ(backend.calls, c.messages) << c.script;
    }
    EXPECT_EQ(sleeps, (std::vector<long long> {1, 5}));  // only the last, Magenta, case pauses
}

TEST_F(SendTextTest, MissingTargetSendsNothing) {
    for (auto mode : {SendMode::SwitchKeys, SendMode::SendMessages, SendMode::PostMessages,
                      SendMode::MagentaMessages}) {
        EXPECT_FALSE(MakeSender().Send("abc", 42, mode, 1, 0));
    }
    EXPECT_FALSE(MakeSender().Send("abc", 0, SendMode::SendMessages, 1, 0));
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(SendTextTest, SwitchKeysBringsTheTargetForwardAndRestores) {
    backend.foreground = kOther;
    EXPECT_TRUE(MakeSender().Send("a", kTarget, SendMode::SwitchKeys, 1, 0));
    EXPECT_EQ(backend.calls, (Calls {"front 7", "key 41 1e down", "key 41 1e up", "front 9"}));
    EXPECT_EQ(sleeps, (std::vector<long long> {500, 10, 50, 500}));
    EXPECT_EQ(backend.foreground, kOther);
}

TEST_F(SendTextTest, SwitchKeysWithLeaveFocusKeepsTheTargetInFront) {
    backend.foreground = kOther;
    EXPECT_TRUE(MakeSender().Send("<F2>", kTarget, SendMode::SwitchKeys, 1, 1));
    EXPECT_EQ(backend.calls, (Calls {"front 7", "key 71 3c down", "key 71 3c up"}));
    EXPECT_EQ(backend.foreground, kTarget);
}

TEST_F(SendTextTest, SwitchKeysRaisesTheTargetAgainWhenItLosesTheFront) {
    backend.foreground = kOther;
    bool stolen = false;
    backend.beforeIsWindow = [&] {
        if (!stolen && !backend.calls.empty() && backend.calls.back() == "key 41 1e up") {
            stolen = true;
            backend.foreground = kOther;
        }
    };
    EXPECT_TRUE(MakeSender().Send("a<F1>", kTarget, SendMode::SwitchKeys, 1, 0));
    EXPECT_EQ(backend.calls, (Calls {"front 7", "key 41 1e down", "key 41 1e up", "front 7", "key 70 3b down",
                                     "key 70 3b up", "front 9"}));
    EXPECT_EQ(sleeps, (std::vector<long long> {500, 10, 50, 10, 50, 500}));  // no pause after the second raise
}

TEST_F(SendTextTest, SwitchKeysDropsTheRestWhenTheTargetCloses) {
    backend.foreground = kOther;
    backend.beforeIsWindow = [&] {
        if (!backend.calls.empty() && backend.calls.back() == "key 41 1e up") backend.windows.erase(kTarget);
    };
    EXPECT_TRUE(MakeSender().Send("a<F1>bc", kTarget, SendMode::SwitchKeys, 1, 0));
    // The token is skipped, the plain character ends the walk, and the previous window comes back.
    EXPECT_EQ(backend.calls, (Calls {"front 7", "key 41 1e down", "key 41 1e up", "front 9"}));
}

TEST_F(SendTextTest, SwitchKeysOnTheForegroundWindowRestoresNothing) {
    backend.foreground = kTarget;
    EXPECT_TRUE(MakeSender().Send("a", kTarget, SendMode::SwitchKeys, 1, 0));
    EXPECT_EQ(backend.calls, (Calls {"front 7", "key 41 1e down", "key 41 1e up"}));
}

TEST_F(SendTextTest, AnyScriptEndsWithinItsTextAndAtMostOneKeyPerCharacter) {
    // Scripts come from the configuration file: broken tags must neither read past the
    // text nor loop (the sanitizer builds watch the reads).
    const char* pieces[] = {"<", "</", ">", "a", "DELAY", "delay", "SHIFT", "F1", "1", "LT", "x"};
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 3000; ++round) {
        std::string script;
        for (int n = length(random); n > 0; --n) script += pieces[piece(random)];
        for (auto mode : {SendMode::ForegroundKeys, SendMode::PostMessages}) {
            backend.calls.clear();
            sleeps.clear();
            ASSERT_TRUE(MakeSender().Send(script, kTarget, mode, 0, 0)) << script;
            // A key is at most a press, a character and a release, with a SHIFT press and
            // release around it in the message modes, and one release at the end if held.
            EXPECT_LE(backend.KeyCalls().size(), 6 * script.size()) << script;
        }
    }
}

}  // namespace
}  // namespace channels
