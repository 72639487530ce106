/*
 * Carries each FSUIPC message over a Unix sequenced-packet socket in the runtime folder. Connect
 * opens the socket. SendMessage writes a little-endian request frame (message, sequence number,
 * name length, mapping name) and then waits for the reply frame that carries the same sequence
 * number. A process-wide flag and eventfd let AbandonExchanges end waits under way and fail new
 * ones until ResumeExchanges. Every failure is turned into a platform last-error code, so callers
 * can tell a timeout from a lost server or a general fault.
 */
#include "ServerLink.h"

#include "platform/Folders.h"
#include "platform/LastError.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace fsuipc {

namespace {

// Readable while exchanges are abandoned (the program ends): a wait for a
// simulator that does not answer ends at once instead of at its time-out.
int AbandonFd() {
    // The eventfd is created once on first use and shared by every link. If eventfd fails it stays
    // -1, and each user then skips it.
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}
// The flag is checked before each send, while the eventfd wakes waits already blocked in poll.
std::atomic<bool> gAbandoned {false};

void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// A peer that went away stands for a destroyed server window.
std::uint32_t ErrorFromErrno(int error) {
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ECONNREFUSED:
    case ENOTCONN:
    case EBADF:
        return platform::ERROR_INVALID_WINDOW_HANDLE;
    case EAGAIN:
    case ETIMEDOUT:
        return platform::ERROR_TIMEOUT;
    default:
        return platform::ERROR_GEN_FAILURE;
    }
}

}  // namespace

std::unique_ptr<ServerLink> ServerLink::Connect(std::string_view windowClass) {
    const std::filesystem::path folder = platform::RuntimeFolder();
    // Without a runtime folder there is no socket path, so this counts as no server.
    if (folder.empty()) return nullptr;
    const std::string path = (folder / std::string(windowClass)).string();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, so a path exactly as long as the array is
    // refused too.
    if (path.size() >= sizeof address.sun_path) return nullptr;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // SEQPACKET keeps frame boundaries, so each recv returns exactly one whole frame.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    // The constructor is private, so only a successful connect produces a link that owns the
    // descriptor.
    return std::unique_ptr<ServerLink>(new ServerLink(fd));
}

ServerLink::~ServerLink() { ::close(mFd); }

void ServerLink::AbandonExchanges() {
    gAbandoned = true;
    const std::uint64_t one = 1;
    // Writing 1 makes the eventfd counter nonzero, and it stays readable for every poller until
    // ResumeExchanges reads it back to zero.
    if (AbandonFd() >= 0) (void)!::write(AbandonFd(), &one, sizeof one);
}

void ServerLink::ResumeExchanges() {
    gAbandoned = false;
    std::uint64_t count = 0;
    // The eventfd is non-blocking, so this read returns at once even when nothing was written.
    if (AbandonFd() >= 0) (void)!::read(AbandonFd(), &count, sizeof count);
}

bool ServerLink::SendMessage(std::uint32_t message, std::string_view mappingName, std::chrono::milliseconds timeout,
                             std::uint32_t* reply) {
    if (mappingName.empty() || mappingName.size() > kMaxMappingName) {
        platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
        return false;
    }
    if (gAbandoned) {
        platform::SetLastError(platform::ERROR_TIMEOUT);
        return false;
    }
    // The first request carries sequence 1, and the counter wraps from 0xFFFFFFFF to 0.
    const std::uint32_t sequence = ++mSequence;
    // The buffer is sized for the longest name, 12 + 259 = 271 bytes. Only the header plus the
    // actual name is sent, with no terminator.
    std::uint8_t frame[kRequestHeaderSize + kMaxMappingName];
    PutU32(frame, message);
    PutU32(frame + 4, sequence);
    PutU32(frame + 8, static_cast<std::uint32_t>(mappingName.size()));
    std::memcpy(frame + kRequestHeaderSize, mappingName.data(), mappingName.size());
    const std::size_t frameSize = kRequestHeaderSize + mappingName.size();

    // One deadline covers both the send and the reply, so time spent waiting to send shortens the
    // wait for the answer.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto remainingMs = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        // The value is clamped to 0 once the deadline has passed, so poll never receives a
        // negative, unbounded time-out.
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };

    // The frame is tiny; a full socket buffer means the server stopped reading.
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal. MSG_DONTWAIT turns a
        // full buffer into EAGAIN, which is then waited out with poll.
        const ssize_t sent = ::send(mFd, frame, frameSize, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(frameSize)) break;
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) {
            pollfd out {mFd, POLLOUT, 0};
            const int wait = remainingMs();
            // Having no time left, or poll timing out, fails as a timeout. A poll error loops back
            // to the send, which then reports its own errno.
            if (wait == 0 || ::poll(&out, 1, wait) == 0) {
                platform::SetLastError(platform::ERROR_TIMEOUT);
                return false;
            }
            continue;
        }
        platform::SetLastError(sent < 0 ? ErrorFromErrno(errno) : platform::ERROR_GEN_FAILURE);
        return false;
    }

    for (;;) {
        // The abandon eventfd is polled beside the socket only when it was created.
        pollfd in[2] = {{mFd, POLLIN, 0}, {AbandonFd(), POLLIN, 0}};
        const int ready = ::poll(in, AbandonFd() >= 0 ? 2 : 1, remainingMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            platform::SetLastError(ErrorFromErrno(errno));
            return false;
        }
        // Abandonment reports ERROR_TIMEOUT, the same as running out of time, even if a reply is
        // ready at the same moment.
        if (ready == 0 || (in[1].revents & POLLIN) != 0) {
            platform::SetLastError(platform::ERROR_TIMEOUT);
            return false;
        }
        // The buffer is one byte larger than a reply, so an oversized frame arrives as 9 bytes and
        // is skipped instead of being read as a reply.
        std::uint8_t answer[kReplySize + 1];
        const ssize_t got = ::recv(mFd, answer, sizeof answer, MSG_DONTWAIT);
        // A wake-up with nothing to read goes back to poll with whatever time remains.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) {
            platform::SetLastError(ErrorFromErrno(errno));
            return false;
        }
        if (got == 0) {  // the server closed the connection: its window is gone
            platform::SetLastError(platform::ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // Frames of another size and replies to earlier attempts are not ours.
        if (got != static_cast<ssize_t>(kReplySize) || GetU32(answer) != sequence) continue;
        *reply = GetU32(answer + 4);
        // *reply is written only on this path, so after a failure it keeps the caller's value.
        return true;
    }
}

}  // namespace fsuipc
