#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace channels::testing {

// One key event as a window received it.
struct ReceivedKey {
    bool press = false;
    unsigned long keysym = 0;  // of the key, without modifiers
    unsigned state = 0;
    unsigned long time = 0;  // server milliseconds
    bool synthetic = false;
};

// A top-level window of our own on its own connection that collects the key
// events it receives.
class X11TestWindow {
public:
    X11TestWindow(const std::string& className, const std::string& title);
    ~X11TestWindow();
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    bool Valid() const { return mWindow != 0; }
    Window Id() const { return mWindow; }
    Display* Connection() const { return mDisplay; }

    // Closes the connection (the window goes with it).
    void Disconnect();
    void Focus();
    bool HasFocus();
    // Waits until the window has the keyboard focus (or its top-level does).
    bool WaitForFocus(std::chrono::milliseconds timeout);
    // The next `count` key events; fewer when they do not come in time.
    std::vector<ReceivedKey> Keys(std::size_t count, std::chrono::milliseconds timeout);

private:
    std::optional<XEvent> NextEvent(std::chrono::steady_clock::time_point deadline);

    Display* mDisplay = nullptr;
    Window mWindow = 0;
};

// Polls `condition` until it holds or the time runs out.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        struct timespec pause {0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

}  // namespace channels::testing
