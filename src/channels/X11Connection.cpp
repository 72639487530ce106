#include "X11Connection.h"

#include <poll.h>
#include <sys/socket.h>

namespace channels {

bool X11ConnectionClosed(int fd) {
    pollfd poller {fd, POLLIN, 0};
    if (::poll(&poller, 1, 0) <= 0) return false;
    if ((poller.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
    char byte = 0;
    // Readable with nothing to read: the end of the stream.
    return (poller.revents & POLLIN) != 0 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace channels
