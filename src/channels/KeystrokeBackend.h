#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace common {
class CLog;
}

namespace channels {

// A desktop window (an X window id); 0 is no window.
using WindowHandle = std::uint64_t;

// A window's place on the screen, its border included.
struct WindowArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Key messages of the message send modes.
constexpr std::uint32_t kWmKeyDown = 0x100;
constexpr std::uint32_t kWmKeyUp = 0x101;
constexpr std::uint32_t kWmChar = 0x102;

// What the keystroke engine needs of the desktop: synthetic keyboard input,
// key messages to one window, and finding, checking and raising windows.
// Called from the switch read threads of several boards at once.
class IKeystrokeBackend {
public:
    virtual ~IKeystrokeBackend() = default;

    // False for the stand-in used when there is no display.
    virtual bool Available() const = 0;

    // One synthetic key event to whatever has the keyboard focus
    // (flags: kKeyEventKeyUp, kKeyEventExtendedKey).
    virtual void KeyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) = 0;

    // One key message to `window`. `wait` = return only once the display has
    // taken it; otherwise queue it and return at once. False when it could not
    // be delivered.
    virtual bool SendKeyMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                std::uint32_t lParam, bool wait) = 0;

    virtual bool IsWindow(WindowHandle window) = 0;
    virtual WindowHandle GetForegroundWindow() = 0;
    // Makes `window` the active window with the keyboard focus.
    virtual bool SetForegroundWindow(WindowHandle window) = 0;

    // A top-level window of that class and title; 0 when there is none.
    virtual WindowHandle FindWindow(const std::string& className, const std::string& title) = 0;
    // A direct child of `parent` of that class and title; 0 when there is none.
    virtual WindowHandle FindChildWindow(WindowHandle parent, const std::string& className,
                                         const std::string& title) = 0;

    virtual std::string WindowText(WindowHandle window) = 0;
    virtual std::string WindowClass(WindowHandle window) = 0;
    // The parent of a child window; 0 for a top-level window.
    virtual WindowHandle ParentWindow(WindowHandle window) = 0;
    // Id of the process that owns the window; 0 when unknown.
    virtual int WindowProcessId(WindowHandle window) = 0;
    // The deepest window at a point of the screen (for the window finder); 0 when none.
    virtual WindowHandle WindowFromPoint(int x, int y) = 0;
    // Where the window lies (for the finder's frame); nothing when unknown.
    virtual std::optional<WindowArea> WindowRect(WindowHandle) { return std::nullopt; }
};

// The X11 back end on the display named by DISPLAY, or the null back end
// when there is none (said once in `log`, which may be null).
std::unique_ptr<IKeystrokeBackend> CreateKeystrokeBackend(common::CLog* log);

}  // namespace channels
