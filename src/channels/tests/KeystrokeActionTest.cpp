/*
 * Tests RunKeystrokeAction, which takes KeystrokeFields (type, target class and title, optional
 * parent fields, script, leaveFocus, remote) and KeystrokeServices (backend, settings, script
 * writer, log, status sink). Types 1 to 5 act through the backend and are checked through its call
 * log. Type 6 hands the script to the IKeyScriptSender, and only when FSUIPC is enabled and the
 * writer exists and is connected. The fixture builds top-level panel 7 with child button 8 and
 * puts unrelated window 9 in front. ResolveTargetWindow picks the child, falls back to the parent,
 * or gives 0.
 */
#include "FakeKeystrokeBackend.h"
#include "TestSupport.h"
#include "channels/KeyScriptSender.h"
#include "channels/KeystrokeAction.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace channels {
namespace {

using testing::FakeKeystrokeBackend;

// Keeps every script it is given, and connected controls what IsConnected reports.
class FakeKeyScriptSender : public IKeyScriptSender {
public:
    bool connected = true;
    std::vector<std::string> scripts;
    bool IsConnected() const override { return connected; }
    void SendKeyScript(const std::string& script) override { scripts.push_back(script); }
};

// Keeps posted texts with their kind; posted ids are accepted but not kept.
class RecordingStatusSink : public common::IStatusSink {
public:
    std::vector<std::pair<int, std::string>> texts;
    bool PostStatusText(int kind, const std::string& text) override {
        texts.emplace_back(kind, text);
        return true;
    }
    bool PostStatusId(int, int) override { return true; }
};

class KeystrokeActionTest : public ::testing::Test {
protected:
    KeystrokeActionTest() {
        // Window 7 matches the class and title that Fields sets, and 9 starts in front so
        // switching and restoring show up in the log.
        backend.windows[7] = {"Panel", "Radio panel", 0, 0};
        backend.windows[8] = {"Button", "COM1", 7, 0};
        backend.windows[9] = {"Other", "Somewhere else", 0, 0};
        backend.foreground = 9;
        // The log file is placed in the temporary directory so LogText can read it back.
        log.SetFileName(dir / "Kestrova.log");
    }

    // The default script "x" is virtual key 0x58, scan code 0x2D, character 0x78.
    KeystrokeFields Fields(int type, std::string script = "x") {
        KeystrokeFields fields;
        fields.type = type;
        fields.className = "Panel";
        fields.title = "Radio panel";
        fields.script = std::move(script);
        return fields;
    }

    KeystrokeServices Services() { return {backend, &settings, &writer, &log, &status}; }

    std::string LogText() {
        return testsupport::ReadFile(dir / "Kestrova.log");
    }

    testsupport::TempDir dir;
    FakeKeystrokeBackend backend;
    common::CSettings settings;
    FakeKeyScriptSender writer;
    common::CLog log;
    RecordingStatusSink status;
};

TEST_F(KeystrokeActionTest, EachTypeUsesItsSendMode) {
    const struct {
        int type;
        std::vector<std::string> calls;
    } cases[] = {
        {1, {"key 58 2d down", "key 58 2d up"}},
        {2, {"front 7", "key 58 2d down", "key 58 2d up", "front 9"}},
        {3, {"msg 7 100 58 2d0001 send", "msg 7 102 78 2d0001 send", "msg 7 101 58 c02d0001 send"}},
        {4, {"msg 7 100 58 2d0001 post", "msg 7 102 78 2d0001 post", "msg 7 101 58 c02d0001 post"}},
        {5, {"msg 7 100 58 2d0001 send", "msg 7 102 78 2d0001 send", "msg 7 101 58 c02d0001 send"}},
    };
    for (const auto& c : cases) {
        backend.calls.clear();
        // Type 2 moves the foreground, so each case resets it as well as the call log.
        backend.foreground = 9;
        EXPECT_EQ(RunKeystrokeAction(Fields(c.type), Services()), 0);
        EXPECT_EQ(backend.calls, c.calls) << "type " << c.type;
    }
    // None of types 1 to 5 goes through the script writer.
    EXPECT_TRUE(writer.scripts.empty());
}

TEST_F(KeystrokeActionTest, LeaveFocusKeepsTheTargetInFront) {
    auto fields = Fields(2);
    fields.leaveFocus = true;
    RunKeystrokeAction(fields, Services());
    EXPECT_EQ(backend.foreground, 7u);
}

TEST_F(KeystrokeActionTest, NothingIsSentWithoutScriptTargetOrForRemoteMachines) {
    auto remote = Fields(1);
    remote.remote = true;
    remote.remoteHost = "cockpit-pc";
    auto missing = Fields(3);
    missing.title = "No such window";
    auto noScript6 = Fields(6, "");
    // An empty script for types 1, 2 and 6, a remote host, and a title that matches no window each
    // send nothing.
    for (const auto& fields : {Fields(1, ""), Fields(2, ""), remote, missing, noScript6}) {
        RunKeystrokeAction(fields, Services());
    }
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_TRUE(writer.scripts.empty());
}

TEST_F(KeystrokeActionTest, FsuipcKeysGoToTheWriterOnlyWhenEnabledAndConnected) {
    RunKeystrokeAction(Fields(6, "<CTRL>a</CTRL>"), Services());
    EXPECT_EQ(writer.scripts, (std::vector<std::string> {"<CTRL>a</CTRL>"}));

    // A disconnected writer, fsuipcdisabled set to "1", and a null writer each drop the script, so
    // only the first script arrives.
    writer.connected = false;
    RunKeystrokeAction(Fields(6), Services());
    writer.connected = true;
    settings.SetString("fsuipcdisabled", "1", "");
    RunKeystrokeAction(Fields(6), Services());
    settings.SetString("fsuipcdisabled", "0", "");
    RunKeystrokeAction(Fields(6), {backend, &settings, nullptr, &log, &status});
    EXPECT_EQ(writer.scripts.size(), 1u);
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(KeystrokeActionTest, ErrorsAreLoggedAndPosted) {
    // FindWindow throws, so the error path of RunKeystrokeAction is taken. It still returns 0,
    // posts one error text ending in a line feed, and writes the same text to the log under a
    // right-aligned module name.
    class ThrowingBackend : public FakeKeystrokeBackend {
    public:
        WindowHandle FindWindow(const std::string&, const std::string&) override {
            throw std::runtime_error("display gone");
        }
    } throwing;
    auto fields = Fields(4, "<F7>");
    EXPECT_EQ(RunKeystrokeAction(fields, {throwing, &settings, &writer, &log, &status}), 0);
    const std::string text = "Error caught in KeyMatrix_ProcessKeyChange_KeyStroke <F7>\n";
    ASSERT_EQ(status.texts.size(), 1u);
    EXPECT_EQ(status.texts[0], std::make_pair(int(common::kStatusError), text));
    EXPECT_NE(LogText().find("[            moduleTracker] Error caught in KeyMatrix_ProcessKeyChange_KeyStroke <F7>"),
              std::string::npos)
        << LogText();
}

TEST_F(KeystrokeActionTest, TargetIsTheChildOrElseTheParent) {
    auto fields = Fields(3);
    EXPECT_EQ(ResolveTargetWindow(backend, fields), 7u);  // no parent fields: a top-level window

    fields.parentClass = "Panel";
    fields.parentTitle = "Radio panel";
    fields.className = "Button";
    fields.title = "COM1";
    // With both parent fields set, the child is searched under the matching top-level parent.
    EXPECT_EQ(ResolveTargetWindow(backend, fields), 8u);
    fields.title = "COM2";
    EXPECT_EQ(ResolveTargetWindow(backend, fields), 7u);  // no such child: the parent
    fields.parentTitle = "Gone";
    // A parent that matches no window gives 0 instead of a fallback.
    EXPECT_EQ(ResolveTargetWindow(backend, fields), 0u);
    // Only one parent field set still searches by parent.
    fields.parentTitle.clear();
    fields.parentClass = "Other";
    // Class "Other" with an empty title matches no top-level window, since 9's title is "Somewhere
    // else", so the result is 0 rather than a plain top-level search.
    EXPECT_EQ(ResolveTargetWindow(backend, fields), 0u);
}

}  // namespace
}  // namespace channels
