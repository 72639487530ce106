#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

namespace channels::testing {

// Just enough of a window manager to serve _NET_ACTIVE_WINDOW requests the
// way desktop window managers do: it announces the protocol on the root
// window, and on a request focuses the window and publishes it as active.
class MiniWindowManager {
public:
    MiniWindowManager();
    ~MiniWindowManager();
    MiniWindowManager(const MiniWindowManager&) = delete;
    MiniWindowManager& operator=(const MiniWindowManager&) = delete;

    bool Valid() const { return mDisplay != nullptr; }
    int Requests() const { return mRequests.load(); }

private:
    void Run();

    Display* mDisplay = nullptr;
    Atom mActiveAtom = 0;
    int mStop[2] = {-1, -1};
    std::atomic<int> mRequests {0};
    std::thread mThread;
};

}  // namespace channels::testing
