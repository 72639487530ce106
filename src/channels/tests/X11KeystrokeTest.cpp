/*
 * Drives the keystroke backend and RunKeystrokeAction against a private Xvfb server and checks, on
 * the receiving side, which X key events arrive. Receivers are either X11TestWindow, which records
 * its own key events, or an xev process whose printed output Xev parses into press and release
 * records. The fixture starts the server, creates the backend with a log, and opens its own
 * display connection for setting window properties and keyboard mappings. XevWindow must run
 * before an xev window can be found by class. The tests cover each action type, scripts with
 * modifiers, delays and keys missing from the layout, window switching with and without a window
 * manager, window lookup and the point finder, and a display that is lost or absent.
 */
#include <gtest/gtest.h>

#include "MiniWindowManager.h"
#include "TestSupport.h"
#include "X11TestWindow.h"
#include "XvfbServer.h"
#include "channels/KeystrokeAction.h"
#include "channels/WindowInfo.h"
#include "common/Log.h"
#include "common/Md5.h"
#include "common/Settings.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <filesystem>

namespace channels {
namespace {

using namespace std::chrono_literals;
using testing::ReceivedKey;
using testing::WaitUntil;
using testing::X11TestWindow;

// Turns recorded keys into "press NAME" or "release NAME", adding " shifted" when SHIFT is in the
// event's state. X reports the modifiers as they were just before the event, so a SHIFT press
// reads unshifted and its release reads shifted.
std::vector<std::string> Describe(const std::vector<ReceivedKey>& keys) {
    std::vector<std::string> text;
    for (const auto& key : keys) {
        const char* name = XKeysymToString(key.keysym);
        text.push_back(std::string(key.press ? "press " : "release ") + (name != nullptr ? name : "NoSymbol") +
                       ((key.state & ShiftMask) != 0 ? " shifted" : ""));
    }
    return text;
}

// xev, an ordinary X tool, prints every event its window gets.
class Xev {
public:
    // One key event parsed from xev. text starts as "press" or "release" and gains the key name
    // and the SHIFT bit once xev's detail line is read.
    struct Key {
        std::string text;  // "press A state 1"
        bool synthetic = false;
        unsigned long window = 0;
    };

    // Starts xev with the given window name, which XevWindow later looks up as the title.
    explicit Xev(const std::string& title) : mProcess({"/usr/bin/xev", "-name", title}) {}

    bool Started() const { return mProcess.Started(); }
    pid_t Pid() const { return mProcess.Pid(); }

    // The next `count` key events (synthetic ones only when asked).
    std::vector<Key> Keys(std::size_t count, bool syntheticOnly) {
        std::vector<Key> keys;
        // One 20-second deadline covers the whole call, and each read waits only for the time
        // left, so a run of slow lines cannot stretch it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::optional<Key> pending;
        while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
            auto line = mProcess.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!line) break;
            // xev prints a KeyPress or KeyRelease header first and the state, keycode and keysym
            // on a later line. The header therefore opens a pending key, and the detail line
            // completes it.
            const bool press = line->rfind("KeyPress event", 0) == 0;
            if (press || line->rfind("KeyRelease event", 0) == 0) {
                pending = Key {press ? "press" : "release", line->find("synthetic YES") != std::string::npos, 0};
                // The offset of 7 skips "window ", so stoul starts at "0x…", which base 16
                // accepts, and the result is the window id.
                if (auto at = line->find("window 0x"); at != std::string::npos)
                    pending->window = std::stoul(line->substr(at + 7), nullptr, 16);
                continue;
            }
            unsigned state = 0, keycode = 0;
            unsigned long keysym = 0;
            char name[64] = {};
            // A detail line counts only after a header and only when all four fields parse. The
            // key name is read up to the closing parenthesis, at most 63 characters.
            if (pending && std::sscanf(line->c_str(), " state 0x%x, keycode %u (keysym 0x%lx, %63[^)])", &state,
                                       &keycode, &keysym, name) == 4) {
                // Only the SHIFT bit of the state is kept, so the text ends in "state 1" or "state
                // 0", as in "press A state 1".
                pending->text += std::string(" ") + name + " state " + std::to_string(state & ShiftMask);
                // Non-synthetic events are dropped when only synthetic ones are asked for, but the
                // pending key is cleared either way.
                if (pending->synthetic || !syntheticOnly) keys.push_back(*pending);
                pending.reset();
            }
        }
        return keys;
    }

private:
    testsupport::ChildProcess mProcess;
};

class X11KeystrokeTest : public ::testing::Test {
protected:
    // Fatal checks here stop a test before its body runs. The backend must report the server
    // usable, and the fixture's own connection opens the display named by DISPLAY.
    void SetUp() override {
        ASSERT_TRUE(server.Running());
        log.SetFileName(dir / "Kestrova.log");
        backend = CreateKeystrokeBackend(&log);
        ASSERT_TRUE(backend->Available());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        // display is null when a test has already closed it, as FailsSoftlyWhenTheDisplayGoesAway
        // does.
        if (display != nullptr) XCloseDisplay(display);
    }

    KeystrokeServices Services() { return {*backend, &settings, nullptr, &log, nullptr}; }

    // This static helper uses fatal checks, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // when focusing fails.
    static void Focus(X11TestWindow& window) {
        ASSERT_TRUE(window.Valid());
        window.Focus();
        ASSERT_TRUE(window.WaitForFocus(10s));
    }

    static KeystrokeFields Fields(int type, std::string className, std::string title, std::string script) {
        KeystrokeFields fields;
        fields.type = type;
        fields.className = std::move(className);
        fields.title = std::move(title);
        fields.script = std::move(script);
        return fields;
    }

    // Waits for xev's window and gives it a class, which xev does not set itself.
    WindowHandle XevWindow(Xev& xev, const std::string& title) {
        WindowHandle window = 0;
        // The window is found by title alone because it has no class yet.
        EXPECT_TRUE(WaitUntil([&] { return (window = backend->FindWindow("", title)) != 0; }, 20s));
        if (window == 0) return 0;
        // Keys are only seen once xev's window is up.
        EXPECT_TRUE(WaitUntil(
            [&] {
                XWindowAttributes attributes;
                return XGetWindowAttributes(display, window, &attributes) != 0 &&
                       attributes.map_state == IsViewable;
            },
            20s));
        // The class hint lets the backend match the window by class, and _NET_WM_PID ties it to
        // xev's process. XSync ensures the server holds both before the caller looks.
        std::string name = "KestrovaXev";
        XClassHint hint {name.data(), name.data()};
        XSetClassHint(display, window, &hint);
        const unsigned long pid = static_cast<unsigned long>(xev.Pid());
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XSync(display, False);
        return window;
    }

    // Members are built in this order, so the server exists before SetUp creates the backend.
    // Members are destroyed in reverse order, so the server also outlives the backend.
    testsupport::IsolatedFolders folders;
    testing::XvfbServer server;
    testsupport::TempDir dir;
    common::CLog log;
    common::CSettings settings;
    std::unique_ptr<IKeystrokeBackend> backend;
    Display* display = nullptr;
};

TEST_F(X11KeystrokeTest, ForegroundKeysArriveInOrderWithModifiers) {
    X11TestWindow window("KestrovaTest", "Keys here");
    ASSERT_NO_FATAL_FAILURE(Focus(window));

    // Type 1 types into the focused window. The script shifts one a, then types A and F1 with no
    // SHIFT, giving eight press and release events.
    RunKeystrokeAction(Fields(1, "", "", "<SHIFT>a</SHIFT>A<f1>"), Services());
    const auto keys = window.Keys(8, 10s);
    EXPECT_EQ(Describe(keys), (std::vector<std::string> {"press Shift_L", "press a shifted", "release a shifted",
                                                         "release Shift_L shifted", "press a", "release a",
                                                         "press F1", "release F1"}));
    // Keys sent this way are real events, not synthetic ones.
    for (const auto& key : keys) EXPECT_FALSE(key.synthetic);
}

TEST_F(X11KeystrokeTest, KeysTheLayoutLacksAreGivenASpareKeycode) {
    X11TestWindow window("KestrovaTest", "Keys here");
    ASSERT_NO_FATAL_FAILURE(Focus(window));

    // F13 to F24 are on no US keyboard, yet cockpit builders bind them in the simulator.
    RunKeystrokeAction(Fields(1, "", "", "<F13><F24><F13>"), Services());
    // F13 repeated after F24 must still arrive as F13.
    EXPECT_EQ(Describe(window.Keys(6, 10s)), (std::vector<std::string> {"press F13", "release F13", "press F24",
                                                                        "release F24", "press F13", "release F13"}));
    // Type 3 sends to the window found by class and title, and its keys arrive as synthetic
    // events.
    RunKeystrokeAction(Fields(3, "KestrovaTest", "Keys here", "<F14>"), Services());
    const auto sent = window.Keys(2, 10s);
    EXPECT_EQ(Describe(sent), (std::vector<std::string> {"press F14", "release F14"}));
    for (const auto& key : sent) EXPECT_TRUE(key.synthetic);
}

TEST_F(X11KeystrokeTest, DelayPausesBetweenKeys) {
    X11TestWindow window("KestrovaTest", "Keys here");
    ASSERT_NO_FATAL_FAILURE(Focus(window));

    RunKeystrokeAction(Fields(1, "", "", "a<DELAY>1</DELAY>b"), Services());
    const auto keys = window.Keys(4, 10s);
    ASSERT_EQ(Describe(keys), (std::vector<std::string> {"press a", "release a", "press b", "release b"}));
    // keys[1] is the release of a and keys[2] the press of b, so a DELAY of 1 must leave at least
    // 1000 ms between them.
    EXPECT_GE(keys[2].time - keys[1].time, 1000u);  // server time, milliseconds
}

// The parameters are whether a window manager runs and whether focus stays on the target after the
// keys.
class SwitchKeysTest : public X11KeystrokeTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(SwitchKeysTest, BringsTheTargetForwardAndRestoresThePreviousWindow) {
    const auto [withWindowManager, leaveFocus] = GetParam();
    std::unique_ptr<testing::MiniWindowManager> manager;
    if (withWindowManager) {
        manager = std::make_unique<testing::MiniWindowManager>();
        ASSERT_TRUE(manager->Valid());
    }
    X11TestWindow target("KestrovaTarget", "Target");
    X11TestWindow other("KestrovaOther", "Other");
    ASSERT_TRUE(target.Valid() && other.Valid());
    // Other starts in front, so a correct switch must move focus to the target and, unless
    // leaveFocus is set, back again.
    ASSERT_TRUE(backend->SetForegroundWindow(other.Id()));
    ASSERT_TRUE(other.WaitForFocus(10s));
    ASSERT_EQ(backend->GetForegroundWindow(), other.Id());

    // Type 2 brings the target forward before typing into it.
    auto fields = Fields(2, "KestrovaTarget", "Target", "xy");
    fields.leaveFocus = leaveFocus;
    RunKeystrokeAction(fields, Services());

    EXPECT_EQ(Describe(target.Keys(4, 10s)),
              (std::vector<std::string> {"press x", "release x", "press y", "release y"}));
    XSync(other.Connection(), False);  // anything sent to it is queued by now
    EXPECT_TRUE(other.Keys(1, 0ms).empty());
    if (leaveFocus) {
        EXPECT_TRUE(target.WaitForFocus(10s));
    } else {
        EXPECT_TRUE(other.WaitForFocus(10s));
    }
    // The manager counts the first switch to other, the switch to the target, and the switch back
    // when focus is not left there, giving 2 or 3.
    if (manager) {
        EXPECT_EQ(manager->Requests(), leaveFocus ? 2 : 3);  // every switch went through it
    }
}

// Combine runs all four pairs of window manager and leaveFocus.
INSTANTIATE_TEST_SUITE_P(X11, SwitchKeysTest, ::testing::Combine(::testing::Values(false, true), ::testing::Values(false, true)));

class MessageModeTest : public X11KeystrokeTest, public ::testing::WithParamInterface<int> {};

TEST_P(MessageModeTest, KeyMessagesReachTheWindowFoundByClassAndTitle) {
    // The type number goes into the title, so each instance looks for its own xev window.
    const std::string title = "Kestrova xev " + std::to_string(GetParam());
    Xev xev(title);
    ASSERT_TRUE(xev.Started());
    const WindowHandle window = XevWindow(xev, title);
    ASSERT_NE(window, 0u);

    RunKeystrokeAction(Fields(GetParam(), "KestrovaXev", title, "<SHIFT>a</SHIFT>"), Services());
    // Only synthetic events are read, so any real key event xev also reports is skipped.
    const auto keys = xev.Keys(4, true);
    std::vector<std::string> texts;
    for (const auto& key : keys) {
        // Every event must reach the exact window found by class and title.
        EXPECT_EQ(key.window, window);
        // The SHIFT press itself carries the state of the keyboard before it, which type 5 really holds.
        texts.push_back(key.text.rfind("press Shift_L", 0) == 0 ? "press Shift_L" : key.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string> {"press Shift_L", "press A state 1", "release A state 1",
                                                "release Shift_L state 1"}));
}

// The presses of a run of keys without the SHIFT keys themselves, as "name state".
std::vector<std::string> PressesBesideShift(const std::vector<Xev::Key>& keys) {
    std::vector<std::string> presses;
    // Presses whose text contains Shift_L are skipped, and the leading "press " (6 characters) is
    // cut, leaving text such as "H state 1".
    for (const auto& key : keys)
        if (key.text.rfind("press ", 0) == 0 && key.text.find("Shift_L") == std::string::npos)
            presses.push_back(key.text.substr(6));
    return presses;
}

TEST_P(MessageModeTest, CharactersArriveAsTypedAndHeldModifiersEndWithTheScript) {
    const std::string title = "Kestrova typed " + std::to_string(GetParam());
    Xev xev(title);
    ASSERT_TRUE(xev.Started());
    ASSERT_NE(XevWindow(xev, title), 0u);

    // Each shifted character comes with its own SHIFT press and release.
    RunKeystrokeAction(Fields(GetParam(), "KestrovaXev", title, "Hi<LT>"), Services());
    // The shifted H takes events 0 to 3, ending with its own SHIFT release at index 3. The
    // unshifted i takes the next two events, and the last four, for the less-than sign, end with a
    // SHIFT release at index 9.
    const auto typed = xev.Keys(10, true);
    ASSERT_EQ(typed.size(), 10u);
    EXPECT_EQ(typed[3].text, "release Shift_L state 1");
    EXPECT_EQ(typed[9].text, "release Shift_L state 1");
    const auto presses = PressesBesideShift(typed);
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0], "H state 1");
    EXPECT_EQ(presses[1], "i state 0");
    EXPECT_EQ(presses[2].rfind("less ", 0), 0u) << presses[2];  // with SHIFT or not, as the layout puts it

    // A SHIFT the script never lets go of is let go of at its end, so the next script types plainly.
    RunKeystrokeAction(Fields(GetParam(), "KestrovaXev", title, "<SHIFT>a"), Services());
    // The four events are the SHIFT press, the A press and release with state 1, and then the
    // SHIFT release that the action adds at the end of the script.
    const auto held = xev.Keys(4, true);
    ASSERT_EQ(held.size(), 4u);
    EXPECT_EQ(held[1].text, "press A state 1");
    EXPECT_EQ(held[3].text, "release Shift_L state 1");
    // With that SHIFT released, a plain b must arrive with state 0.
    RunKeystrokeAction(Fields(GetParam(), "KestrovaXev", title, "b"), Services());
    EXPECT_EQ(PressesBesideShift(xev.Keys(2, true)), (std::vector<std::string> {"b state 0"}));
}

// Runs the message tests for types 3, 4 and 5.
INSTANTIATE_TEST_SUITE_P(X11, MessageModeTest, ::testing::Values(3, 4, 5));

TEST_F(X11KeystrokeTest, KeyMessagesUseTheShiftTheLayoutNeeds) {
    const std::string title = "Kestrova layout";
    Xev xev(title);
    ASSERT_TRUE(xev.Started());
    ASSERT_NE(XevWindow(xev, title), 0u);
    // A layout on which "/" is the shifted character of its key, and the plain one is "§".
    const KeyCode slashKey = XKeysymToKeycode(display, XK_slash);
    ASSERT_NE(slashKey, 0);
    // Two keysyms go on the one keycode, section at the plain level and slash at the shifted
    // level, so typing / needs SHIFT.
    KeySym symbols[2] = {XK_section, XK_slash};
    // XChangeKeyboardMapping replaces this keycode's symbols on the server, so the backend works
    // with the changed layout.
    XChangeKeyboardMapping(display, slashKey, 2, symbols, 1);
    XSync(display, False);

    RunKeystrokeAction(Fields(3, "KestrovaXev", title, "/"), Services());
    // The slash must arrive with state 1, showing that the action found the shifted level in the
    // changed mapping.
    EXPECT_EQ(PressesBesideShift(xev.Keys(2, true)), (std::vector<std::string> {"slash state 1"}));
}


TEST_F(X11KeystrokeTest, ChildTargetFallsBackToTheParentAndTheFinderReadsBoth) {
    const std::string title = "Kestrova parent";
    Xev xev(title);
    ASSERT_TRUE(xev.Started());
    const WindowHandle parent = XevWindow(xev, title);
    ASSERT_NE(parent, 0u);
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    // XQueryTree fills root and up with the root and the parent of xev's window; only the child
    // list is used.
    ASSERT_NE(XQueryTree(display, parent, &root, &up, &children, &count), 0);
    ASSERT_EQ(count, 1u);  // xev's inner square
    const WindowHandle child = children[0];
    XFree(children);

    auto fields = Fields(3, "", "", "k");
    // An empty className together with a matching parent class and title resolves to xev's child
    // window.
    fields.parentClass = "kestrovaxev";  // classes compare without regard to case
    fields.parentTitle = title;
    EXPECT_EQ(ResolveTargetWindow(*backend, fields), child);
    fields.className = "NoSuchChild";
    // An unmatched child class falls back to the parent found by parentClass and parentTitle.
    EXPECT_EQ(ResolveTargetWindow(*backend, fields), parent);
    fields.parentTitle = "Kestrova PARENT";  // titles compare exactly
    EXPECT_EQ(ResolveTargetWindow(*backend, fields), 0u);

    // xev's inner square sits 10 pixels into its window; the finder points at the deepest window.
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, child, &attributes), 0);
    int x = 0, y = 0;
    Window unused = 0;
    // Point (1, 1) inside the child, translated to root coordinates, is the origin for the probes
    // below.
    XTranslateCoordinates(display, child, DefaultRootWindow(display), 1, 1, &x, &y, &unused);
    EXPECT_EQ(backend->WindowFromPoint(x, y), child);
    const int outside = attributes.border_width + 2;  // a border belongs to its window
    // Moving the border width plus 2 pixels up and to the left of the child's corner clears both
    // the child and its border and lands in the parent; the same holds past its right edge.
    EXPECT_EQ(backend->WindowFromPoint(x - outside, y - outside), parent);
    EXPECT_EQ(backend->WindowFromPoint(x + attributes.width + outside, y), parent);

    // The child has no title or class of its own, so only the parent fields are filled, and
    // fileName and md5 still name the xev executable.
    const WindowInfo inner = ReadWindowInfo(*backend, child);
    EXPECT_EQ(inner.text, "");
    EXPECT_EQ(inner.className, "");
    EXPECT_EQ(inner.parentText, title);
    EXPECT_EQ(inner.parentClassName, "KestrovaXev");
    EXPECT_EQ(inner.fileName, "xev");
    EXPECT_EQ(inner.md5, common::Md5FileHex("/usr/bin/xev").value());
    // The top window reports its own title and class and has empty parent fields.
    const WindowInfo outer = ReadWindowInfo(*backend, parent);
    EXPECT_EQ(outer.text, title);
    EXPECT_EQ(outer.className, "KestrovaXev");
    EXPECT_EQ(outer.parentText, "");
    EXPECT_EQ(outer.parentClassName, "");
}

TEST_F(X11KeystrokeTest, FailsSoftlyWhenTheDisplayGoesAway) {
    X11TestWindow window("KestrovaTest", "Keys here");
    ASSERT_TRUE(window.Valid());
    const WindowHandle id = window.Id();
    ASSERT_TRUE(backend->IsWindow(id));
    XCloseDisplay(display);  // our own connections would end the test program with the server
    display = nullptr;
    window.Disconnect();
    // With the server stopped, every action type must return 0, and the backend's queries must
    // report no window.
    server.Stop();

    for (int type = 1; type <= 5; ++type)
        EXPECT_EQ(RunKeystrokeAction(Fields(type, "KestrovaTest", "Keys here", "<SHIFT>a</SHIFT>"), Services()), 0);
    EXPECT_FALSE(backend->IsWindow(id));
    EXPECT_FALSE(backend->SetForegroundWindow(id));
    EXPECT_EQ(backend->FindWindow("KestrovaTest", "Keys here"), 0u);
    const std::string all = testsupport::ReadFile(dir / "Kestrova.log");
    const auto first = all.find("The connection to the X display was lost");
    ASSERT_NE(first, std::string::npos) << all;
    // Searching again from just past the first match confirms that the loss is logged once,
    // however many calls run into it.
    EXPECT_EQ(all.find("The connection to the X display was lost", first + 1), std::string::npos);
}

TEST(X11KeystrokeNoDisplayTest, NothingIsSentAndTheLogSaysSoOnce) {
    testsupport::TempDir dir;
    // An empty DISPLAY makes the backend unavailable from the start.
    testsupport::ScopedEnv noDisplay("DISPLAY", "");
    common::CLog log;
    log.SetFileName(dir / "Kestrova.log");
    auto backend = CreateKeystrokeBackend(&log);
    ASSERT_FALSE(backend->Available());
    common::CSettings settings;
    // Types 1 to 6, each with a SHIFT and a DELAY in its script, must return 0.
    for (int type = 1; type <= 6; ++type) {
        KeystrokeFields fields;
        fields.type = type;
        fields.className = "Any";
        fields.script = "<SHIFT>a</SHIFT><DELAY>0</DELAY>";
        EXPECT_EQ(RunKeystrokeAction(fields, {*backend, &settings, nullptr, &log, nullptr}), 0);
    }
    const std::string all = testsupport::ReadFile(dir / "Kestrova.log");
    const auto first = all.find("No X display");
    ASSERT_NE(first, std::string::npos) << all;
    // The message must appear exactly once across all six runs.
    EXPECT_EQ(all.find("No X display", first + 1), std::string::npos);
}

}  // namespace
}  // namespace channels
