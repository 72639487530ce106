/*
 * Runs a minimal window manager on its own X connection for tests. The constructor advertises
 * _NET_SUPPORTING_WM_CHECK and a _NET_SUPPORTED list holding only _NET_ACTIVE_WINDOW on the root
 * window, then starts Run on a worker thread. Run takes _NET_ACTIVE_WINDOW client messages,
 * focuses the named window, publishes it as the root's active window and counts the request. The
 * destructor wakes the worker through a pipe, joins it, and closes the pipe and the connection. If
 * the display cannot be opened or the pipe cannot be created, no thread is started.
 */
#include "MiniWindowManager.h"

#include <X11/Xatom.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace channels::testing {

MiniWindowManager::MiniWindowManager() {
    mDisplay = XOpenDisplay(nullptr);
    // Returning early leaves mThread not joinable, so the destructor skips the wake-up and join.
    if (mDisplay == nullptr || ::pipe2(mStop, O_CLOEXEC) != 0) return;
    const Window root = DefaultRootWindow(mDisplay);
    mActiveAtom = XInternAtom(mDisplay, "_NET_ACTIVE_WINDOW", False);
    const Atom supported = XInternAtom(mDisplay, "_NET_SUPPORTED", False);
    const Atom check = XInternAtom(mDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    // A 1x1 window that is never mapped serves as the check window. Per the EWMH convention, both
    // the root and the window itself point to it through the check property.
    Window checkWindow = XCreateSimpleWindow(mDisplay, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(mDisplay, root, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&checkWindow), 1);
    XChangeProperty(mDisplay, checkWindow, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&checkWindow), 1);
    XChangeProperty(mDisplay, root, supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&mActiveAtom), 1);
    // Client messages sent to the root with the substructure masks are only delivered to a
    // connection that selected one of them.
    XSelectInput(mDisplay, root, SubstructureNotifyMask);
    // The properties reach the server before the worker starts and before any test looks for the
    // protocol.
    XSync(mDisplay, False);
    mThread = std::thread([this] { Run(); });
}

MiniWindowManager::~MiniWindowManager() {
    if (mThread.joinable()) {
        // Any single byte makes the stop pipe readable and ends the worker's poll.
        const char byte = 1;
        (void)!::write(mStop[1], &byte, 1);
        mThread.join();
    }
    for (int fd : mStop)
        if (fd >= 0) ::close(fd);
    // Closing the connection destroys the check window, so the protocol is no longer announced.
    if (mDisplay != nullptr) XCloseDisplay(mDisplay);
}

void MiniWindowManager::Run() {
    const Window root = DefaultRootWindow(mDisplay);
    for (;;) {
        // Events already buffered by Xlib do not make the socket readable, so the queue is drained
        // before each poll.
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type != ClientMessage || event.xclient.message_type != mActiveAtom) continue;
            Window window = event.xclient.window;
            // RevertToParent passes focus to the parent if this window later becomes unviewable.
            XSetInputFocus(mDisplay, window, RevertToParent, CurrentTime);
            XChangeProperty(mDisplay, root, mActiveAtom, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&window), 1);
            // The focus change and property are flushed before the counter rises, so a test that
            // sees Requests() grow can rely on the server state.
            XSync(mDisplay, False);
            ++mRequests;
        }
        // The worker blocks with no timeout until the X socket or the stop pipe is readable.
        pollfd fds[2] = {{ConnectionNumber(mDisplay), POLLIN, 0}, {mStop[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        // The stop pipe is checked only after the queue has been drained, so requests already read
        // are still served.
        if ((fds[1].revents & POLLIN) != 0) return;
    }
}

}  // namespace channels::testing
