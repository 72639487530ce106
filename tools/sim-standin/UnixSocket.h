#pragma once

#include <filesystem>
#include <string>

namespace simstandin {

// An owned socket descriptor.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : mFd(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Fd() const { return mFd; }
    bool Valid() const { return mFd >= 0; }

private:
    int mFd = -1;
};

// A socket listening at a path; the path is removed again with the object.
class ListeningSocket {
public:
    // Binds `path` (socket type SOCK_STREAM or SOCK_SEQPACKET). A path held by a
    // live server is refused; a leftover file of a dead one is replaced.
    static bool Listen(const std::filesystem::path& path, int type, ListeningSocket* out, std::string* error);

    ListeningSocket() = default;
    ~ListeningSocket();
    ListeningSocket(ListeningSocket&& other) noexcept;
    ListeningSocket& operator=(ListeningSocket&& other) noexcept;

    int Fd() const { return mSocket.Fd(); }
    const std::filesystem::path& Path() const { return mPath; }

private:
    Socket mSocket;
    std::filesystem::path mPath;
};

// Connects to the socket at `path`; an invalid Socket when nothing listens there.
Socket ConnectUnix(const std::filesystem::path& path, int type);

// Accepts a connection, non-blocking and close-on-exec; invalid on failure.
Socket AcceptConnection(int listenFd);

}  // namespace simstandin
