#include "X11Connection.h"

#include <X11/Xlib.h>

#include <poll.h>
#include <sys/socket.h>

namespace channels {
namespace {

// A window can vanish between any two requests; its errors are expected and
// must not end the program.
thread_local int tLastXError = 0;

int RecordXError(Display*, XErrorEvent* event) {
    tLastXError = event->error_code;
    return 0;
}

// The default handler ends the program when the display goes away; the
// connection's own exit handler decides instead.
int IgnoreConnectionLoss(Display*) { return 0; }

}  // namespace

bool X11ConnectionClosed(int fd) {
    pollfd poller {fd, POLLIN, 0};
    if (::poll(&poller, 1, 0) <= 0) return false;
    if ((poller.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
    char byte = 0;
    // Readable with nothing to read: the end of the stream.
    return (poller.revents & POLLIN) != 0 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void InstallX11ErrorHandlers() {
    XSetErrorHandler(&RecordXError);
    XSetIOErrorHandler(&IgnoreConnectionLoss);
}

int LastX11Error() { return tLastXError; }

void ClearLastX11Error() { tLastXError = 0; }

}  // namespace channels
