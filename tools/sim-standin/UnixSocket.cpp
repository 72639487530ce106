/*
 * Wraps Unix-domain sockets for the endpoints. Socket owns one descriptor and closes it on
 * destruction or move-assignment. ListeningSocket owns a bound listening socket and its path, and
 * deletes the path file when it is destroyed or replaced. Listen first probes the path with
 * ConnectUnix, so a live server is refused while a stale file is removed and bound again. Every
 * socket created here is close-on-exec; listening and accepted ones are also non-blocking.
 */
#include "UnixSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace simstandin {

namespace {

bool MakeAddress(const std::filesystem::path& path, sockaddr_un* address) {
    const std::string text = path.string();
    // sun_path is a fixed array that also needs the terminating NUL, so a path exactly as long as
    // the array is refused.
    if (text.size() >= sizeof address->sun_path) return false;
    *address = {};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

Socket::~Socket() {
    if (mFd >= 0) ::close(mFd);
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (mFd >= 0) ::close(mFd);
        mFd = other.mFd;
        other.mFd = -1;
    }
    return *this;
}

Socket ConnectUnix(const std::filesystem::path& path, int type) {
    sockaddr_un address;
    if (!MakeAddress(path, &address)) return Socket();
    Socket socket(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) return socket;
    // On failure an empty Socket is returned, and the local one closes the fresh descriptor in its
    // destructor.
    if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Socket();
    return socket;
}

Socket AcceptConnection(int listenFd) {
    return Socket(::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

bool ListeningSocket::Listen(const std::filesystem::path& path, int type, ListeningSocket* out, std::string* error) {
    sockaddr_un address;
    if (!MakeAddress(path, &address)) {
        *error = "socket path too long: " + path.string();
        return false;
    }
    // A successful connect means something accepts at the path; the probe socket closes at once.
    if (ConnectUnix(path, type).Valid()) {
        *error = "another server already listens at " + path.string();
        return false;
    }
    std::error_code ec;
    // The error is ignored because the file usually does not exist.
    std::filesystem::remove(path, ec);  // a dead server's leftover
    Socket socket(::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Backlog is 64; if any step fails, the socket closes through its destructor, and errno from
    // the failing call is reported.
    if (!socket.Valid() || ::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.Fd(), 64) != 0) {
        *error = "cannot listen at " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    out->mSocket = std::move(socket);
    out->mPath = path;
    return true;
}

ListeningSocket::~ListeningSocket() {
    // Only an object that really listened removes its file; a default or moved-from one holds an
    // invalid socket and leaves the path alone.
    if (mSocket.Valid()) {
        std::error_code ec;
        std::filesystem::remove(mPath, ec);
    }
}

ListeningSocket::ListeningSocket(ListeningSocket&& other) noexcept
    : mSocket(std::move(other.mSocket)), mPath(std::move(other.mPath)) {}

ListeningSocket& ListeningSocket::operator=(ListeningSocket&& other) noexcept {
    if (this != &other) {
        // The file of the path held so far is removed before the other's socket is taken over, as
        // in the destructor.
        if (mSocket.Valid()) {
            std::error_code ec;
            std::filesystem::remove(mPath, ec);
        }
        mSocket = std::move(other.mSocket);
        mPath = std::move(other.mPath);
    }
    return *this;
}

}  // namespace simstandin
