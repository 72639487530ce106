/*
 * Opens local SOCK_SEQPACKET sockets by path, either connecting or listening, and moves one whole
 * message per send or receive, retrying calls cut short by signals. Failures come back as an
 * invalid UniqueFd, false or -1; returning an empty UniqueFd lets the one already holding the
 * socket close it.
 */
#include "device/hid/SeqPacket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace device::hid {

namespace {

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The zeroed last byte of sun_path must stay the terminator, so a path as long as sun_path is
    // refused, as is an empty one.
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size());
    return true;
}

}  // namespace

UniqueFd ConnectSeqPacket(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) return {};
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    return fd;
}

UniqueFd ListenSeqPacket(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) return {};
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    if (::listen(fd.Get(), 16) != 0) return {};
    return fd;
}

bool SendMessage(int fd, const std::uint8_t* data, std::size_t length) {
    for (;;) {
        const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
        // Anything short of the whole length counts as failure; EINTR retries, and every other
        // error reports the peer gone.
        if (sent >= 0) return static_cast<std::size_t>(sent) == length;
        if (errno != EINTR) return false;
    }
}

bool SendMessage(int fd, const std::vector<std::uint8_t>& message) {
    return SendMessage(fd, message.data(), message.size());
}

int ReceiveMessage(int fd, std::uint8_t* buffer, std::size_t length, int timeoutMs, int wakeFd) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a retry after EINTR or an empty recv waits only the time
    // left: 1000 ms with 300 spent gives a 700 ms poll.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // The wake fd is checked first and never read here, so once it is readable every later
        // call returns 0 at once.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return 0;
        if (ready == 0) return 0;
        // MSG_DONTWAIT keeps a spurious readiness from blocking past the deadline; a message
        // longer than length is cut to length by recv.
        const ssize_t got = ::recv(fd, buffer, length, MSG_DONTWAIT);
        if (got > 0) return static_cast<int>(got);
        if (got == 0) return -1;  // the peer hung up
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return -1;
    }
}

}  // namespace device::hid
