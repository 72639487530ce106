/*
 * Opens its own X connection, then creates and maps a small top-level window that selects key,
 * structure and focus events, so a test can give it the keyboard focus and read back the key
 * events it receives. The constructor blocks on NextEvent until the MapNotify arrives or ten
 * seconds pass, so a later Focus normally targets a mapped window. Keys also pulls events through
 * NextEvent, which returns queued events before it waits on the connection's socket. Disconnect,
 * also run by the destructor, destroys the window and closes the connection once.
 */
#include "X11TestWindow.h"

#include <X11/Xutil.h>

#include <poll.h>

namespace channels::testing {

X11TestWindow::X11TestWindow(const std::string& className, const std::string& title) {
    mDisplay = XOpenDisplay(nullptr);
    if (mDisplay == nullptr) return;
    const int screen = DefaultScreen(mDisplay);
    mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 10, 10, 200, 100, 1,
                                  BlackPixel(mDisplay, screen), WhitePixel(mDisplay, screen));
    XStoreName(mDisplay, mWindow, title.c_str());
    std::string instance = className;
    // XClassHint takes non-const char pointers, so a mutable copy of className serves as both the
    // instance and the class name.
    XClassHint hint {instance.data(), instance.data()};
    XSetClassHint(mDisplay, mWindow, &hint);
    XSelectInput(mDisplay, mWindow, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(mDisplay, mWindow);
    XFlush(mDisplay);
    // Focus can only go to a mapped window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (auto event = NextEvent(deadline))
        if (event->type == MapNotify) break;
}

X11TestWindow::~X11TestWindow() { Disconnect(); }

void X11TestWindow::Disconnect() {
    if (mDisplay == nullptr) return;
    if (mWindow != 0) XDestroyWindow(mDisplay, mWindow);
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
}

void X11TestWindow::Focus() {
    XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    XSync(mDisplay, False);
}

bool X11TestWindow::HasFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(mDisplay, &focus, &revert);
    return focus == mWindow;
}

bool X11TestWindow::WaitForFocus(std::chrono::milliseconds timeout) {
    return WaitUntil([this] { return HasFocus(); }, timeout);
}

std::optional<XEvent> X11TestWindow::NextEvent(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // XPending flushes the output buffer and reads what the server has already sent, so queued
        // events come back without any waiting.
        if (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            return event;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Once the deadline is reached nothing more is read, and a deadline that has already
        // passed gives nothing at once.
        if (left.count() <= 0) return std::nullopt;
        // Sleeps on the connection's socket until the server sends data or the remaining
        // milliseconds pass, then loops so XPending can read it.
        pollfd fd {ConnectionNumber(mDisplay), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
}

std::vector<ReceivedKey> X11TestWindow::Keys(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<ReceivedKey> keys;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (keys.size() < count) {
        auto event = NextEvent(deadline);
        if (!event) break;
        // The focus and structure events selected in the constructor also arrive here; they are
        // dropped and do not count toward count.
        if (event->type != KeyPress && event->type != KeyRelease) continue;
        ReceivedKey key;
        key.press = event->type == KeyPress;
        // Asked of the server: keys may have been bound a moment ago, after this client read the map.
        int perKeycode = 0;
        if (KeySym* map = XGetKeyboardMapping(mDisplay, static_cast<KeyCode>(event->xkey.keycode), 1, &perKeycode)) {
            // Index 0 of the returned row is the keysym without modifiers, and a keycode with no
            // symbols gives NoSymbol.
            key.keysym = perKeycode > 0 ? map[0] : NoSymbol;
            XFree(map);
        }
        key.state = event->xkey.state;
        key.time = event->xkey.time;
        key.synthetic = event->xkey.send_event != 0;
        keys.push_back(key);
    }
    return keys;
}

}  // namespace channels::testing
