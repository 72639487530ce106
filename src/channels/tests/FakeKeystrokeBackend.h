/*
 * Stands in for the desktop in tests. A map from handle to Window plays the window tree,
 * foreground plays the focused window, and calls collects every key event, key message and
 * foreground switch as a formatted string that tests compare with exact lists. All lookups read
 * only the map, Available always reports true, and WindowFromPoint always finds nothing.
 * beforeIsWindow lets a test change the map or the foreground between steps of the code under
 * test, for example to close the target mid-script.
 */
#pragma once

#include "channels/KeystrokeBackend.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace channels::testing {

// Records what the engine asks of the desktop, as a readable log of calls.
class FakeKeystrokeBackend : public IKeystrokeBackend {
public:
    // A parent of 0 marks a top-level window, which is the only kind FindWindow returns.
    struct Window {
        std::string className;
        std::string title;
        WindowHandle parent = 0;
        int processId = 0;
    };

    std::map<WindowHandle, Window> windows;
    WindowHandle foreground = 0;
    std::vector<std::string> calls;  // "key 10 2a down", "msg 100 41 1e0001 send", "front 7"
    // Called before each IsWindow; lets a test close a window mid-script.
    std::function<void()> beforeIsWindow;

    bool Available() const override { return true; }

    // Flag bit 2 means release and bit 1 extended key, and the numbers are lowercase hex without a
    // prefix, so 0x58/0x2D pressed logs as "key 58 2d down".
    void KeyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) override {
        calls.push_back(Format("key %x %x %s%s", virtualKey, scanCode, (flags & 2) ? "up" : "down",
                               (flags & 1) ? " ext" : ""));
    }

    bool SendKeyMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::uint32_t lParam,
                        bool wait) override {
        // The message is logged even for an unknown window, and the return value only reports
        // whether the handle is in the map.
        calls.push_back(Format("msg %llx %x %llx %x %s", static_cast<unsigned long long>(window), message,
                               static_cast<unsigned long long>(wParam), lParam, wait ? "send" : "post"));
        return windows.count(window) != 0;
    }

    bool IsWindow(WindowHandle window) override {
        if (beforeIsWindow) beforeIsWindow();
        return windows.count(window) != 0;
    }
    WindowHandle GetForegroundWindow() override { return foreground; }
    bool SetForegroundWindow(WindowHandle window) override {
        // The switch is logged before the check, so a failed attempt still appears in calls and
        // leaves foreground unchanged.
        calls.push_back(Format("front %llx", static_cast<unsigned long long>(window)));
        if (windows.count(window) == 0) return false;
        foreground = window;
        return true;
    }
    WindowHandle FindWindow(const std::string& className, const std::string& title) override {
        // std::map iterates in handle order, so the lowest matching handle wins.
        for (const auto& [handle, window] : windows)
            if (window.parent == 0 && window.className == className && window.title == title) return handle;
        return 0;
    }
    WindowHandle FindChildWindow(WindowHandle parent, const std::string& className,
                                 const std::string& title) override {
        for (const auto& [handle, window] : windows)
            if (window.parent == parent && window.className == className && window.title == title) return handle;
        return 0;
    }
    // The count check comes before operator[], so looking up an unknown handle never adds an entry
    // to the map.
    std::string WindowText(WindowHandle window) override { return windows.count(window) ? windows[window].title : ""; }
    std::string WindowClass(WindowHandle window) override {
        return windows.count(window) ? windows[window].className : "";
    }
    WindowHandle ParentWindow(WindowHandle window) override { return windows.count(window) ? windows[window].parent : 0; }
    int WindowProcessId(WindowHandle window) override { return windows.count(window) ? windows[window].processId : 0; }
    WindowHandle WindowFromPoint(int, int) override { return 0; }

    // Calls that are key events or messages only.
    std::vector<std::string> KeyCalls() const {
        std::vector<std::string> keys;
        for (const auto& call : calls)
            if (call.rfind("key", 0) == 0 || call.rfind("msg", 0) == 0) keys.push_back(call);
        return keys;
    }

private:
    // The format attribute lets the compiler check the arguments against the format, and vsnprintf
    // cuts any text beyond 159 characters.
    __attribute__((format(printf, 1, 2))) static std::string Format(const char* format, ...) {
        char text[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        return text;
    }
};

}  // namespace channels::testing
