/*
 * Wraps a non-blocking TCP socket to FlightGear's property server. Connect resolves the host and
 * tries each address in turn with a bounded wait. Send writes a whole request, ReadLine returns
 * one reply line at a time, and Discard drops whatever has arrived. Bytes read past a line end
 * wait in mBuffer for the next ReadLine, so Close clears the buffer along with the socket, and
 * Connect begins with Close.
 */
#include "PropsConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fgbridge {

namespace {

// ReadLine gives up once the buffer holds more than this without a newline.
constexpr std::size_t kMaxLine = 64 * 1024;

// Clamps to 0 once the deadline has passed, because poll treats a negative timeout as waiting
// forever.
int RemainingMs(PropsConnection::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PropsConnection::Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

PropsConnection::~PropsConnection() { Close(); }

void PropsConnection::Close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    mBuffer.clear();
}

bool PropsConnection::Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                              std::string* error) {
    Close();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
        *error = "cannot resolve " + host + ": " + ::gai_strerror(code);
        return false;
    }
    *error = "no address for " + host;
    // Stops at the first address that connects. `error` keeps the last failure, or "no address"
    // when no socket could even be created.
    for (addrinfo* at = found; at && mFd < 0; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
        if (fd < 0) continue;
        int result = ::connect(fd, at->ai_addr, at->ai_addrlen);
        // On this non-blocking socket, connect usually reports EINPROGRESS. poll then waits up to
        // `timeout` for writability and SO_ERROR gives the outcome. ETIMEDOUT stands in when poll
        // gives no answer in time.
        if (result != 0 && errno == EINPROGRESS) {
            pollfd waiting {fd, POLLOUT, 0};
            int soError = ETIMEDOUT;
            socklen_t length = sizeof soError;
            if (::poll(&waiting, 1, static_cast<int>(timeout.count())) == 1) {
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            }
            errno = soError;
            result = soError == 0 ? 0 : -1;
        }
        if (result != 0) {
            *error = std::strerror(errno);
            ::close(fd);
            continue;
        }
        const int one = 1;
        // Sets go out as the switch moves, not when a buffer fills.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        mFd = fd;
    }
    ::freeaddrinfo(found);
    return mFd >= 0;
}

bool PropsConnection::Send(const std::string& text, std::string* error) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL makes a peer that has gone away return an error instead of raising SIGPIPE.
        const ssize_t done = ::send(mFd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        // When the send buffer is full, waits up to 5 seconds for room before giving up.
        if (done < 0 && errno == EAGAIN) {
            pollfd waiting {mFd, POLLOUT, 0};
            if (::poll(&waiting, 1, 5000) == 1) continue;
            *error = "FlightGear takes no more requests";
            return false;
        }
        *error = done < 0 ? std::strerror(errno) : "connection closed";
        return false;
    }
    return true;
}

bool PropsConnection::ReadLine(std::string* line, Clock::time_point deadline, std::string* error) {
    for (;;) {
        // A complete line already in the buffer is returned before any new read.
        const std::size_t end = mBuffer.find('\n');
        if (end != std::string::npos) {
            line->assign(mBuffer, 0, end);
            mBuffer.erase(0, end + 1);
            while (!line->empty() && line->back() == '\r') line->pop_back();
            return true;
        }
        // Checked only when no newline is buffered, so a long line that does end is still
        // delivered.
        if (mBuffer.size() > kMaxLine) {
            *error = "a reply line longer than 64 KiB";
            return false;
        }
        pollfd waiting {mFd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            *error = "no answer in time";
            return false;
        }
        char chunk[16384];
        const ssize_t got = ::recv(mFd, chunk, sizeof chunk, 0);
        // Readiness from poll may still meet EAGAIN, or recv may be interrupted; both cases retry
        // and wait again.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
            *error = got == 0 ? "connection closed" : std::strerror(errno);
            return false;
        }
        mBuffer.append(chunk, static_cast<std::size_t>(got));
    }
}

// Reads without blocking until nothing is left. It returns true on EAGAIN (drained) or EINTR, and
// false when the peer closed or recv failed otherwise.
bool PropsConnection::Discard() {
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(mFd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) continue;
        if (got == 0) return false;
        return errno == EAGAIN || errno == EINTR;
    }
}

}  // namespace fgbridge
