/*
 * Implements the encoding both ends share. WireWriter appends native-order 32-bit numbers and
 * length-prefixed texts, and WireReader reads them back, where any over-read becomes a failure
 * that stays set. DecodeRequest applies the request layouts on top of WireReader. SendFrame and
 * ReceiveFrame move one length-prefixed payload, retrying short transfers and interrupted calls.
 */
#include "SimConnectWire.h"

#include "platform/Folders.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace simstandin {

// Copies the value's bytes as stored, so 1 becomes 01 00 00 00 on a little-endian machine.
WireWriter& WireWriter::U32(std::uint32_t value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    mBytes.insert(mBytes.end(), bytes, bytes + sizeof value);
    return *this;
}

// Writes any length; WireReader::Text rejects texts over kMaxNameLength on the other side.
WireWriter& WireWriter::Text(std::string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    mBytes.insert(mBytes.end(), text.begin(), text.end());
    return *this;
}

std::uint32_t WireReader::U32() {
    std::uint32_t value = 0;
    // mPos never passes mSize, so the subtraction cannot underflow.
    if (!mOk || mSize - mPos < sizeof value) {
        mOk = false;
        return 0;
    }
    std::memcpy(&value, mData + mPos, sizeof value);
    mPos += sizeof value;
    return value;
}

std::string WireReader::Text() {
    const std::uint32_t length = U32();
    // For example, a length of 300 fails even when 300 bytes follow.
    if (!mOk || length > kMaxNameLength || mSize - mPos < length) {
        mOk = false;
        return {};
    }
    std::string text(reinterpret_cast<const char*>(mData + mPos), length);
    mPos += length;
    return text;
}

std::optional<DecodedRequest> DecodeRequest(const std::uint8_t* data, std::size_t size) {
    WireReader reader(data, size);
    DecodedRequest request;
    // Values outside the enum reach default and are rejected; an empty payload reads type 0, which
    // is no Request.
    request.type = static_cast<Request>(reader.U32());
    switch (request.type) {
    case Request::Open:
        request.version = reader.U32();
        request.text = reader.Text();
        break;
    case Request::MapEvent:
        request.eventId = reader.U32();
        request.text = reader.Text();
        break;
    case Request::Transmit:
        request.objectId = reader.U32();
        request.eventId = reader.U32();
        request.data = reader.U32();
        request.groupId = reader.U32();
        request.flags = reader.U32();
        break;
    case Request::QueryEvents:
        break;
    default:
        return std::nullopt;
    }
    if (!reader.AtEnd()) return std::nullopt;
    return request;
}

std::filesystem::path SocketPath() {
    const std::filesystem::path folder = platform::RuntimeFolder();
    if (folder.empty()) return {};
    std::filesystem::path path = folder / kSocketName;
    // Keeps one byte of the zero-initialised sun_path free as the terminating null.
    if (path.native().size() >= sizeof(sockaddr_un::sun_path)) return {};
    return path;
}

int ConnectToEndpoint() {
    const std::filesystem::path path = SocketPath();
    if (path.empty()) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    // Fails when the file is missing or nobody listens on it, which Start uses to tell a leftover
    // file from a live endpoint.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

bool SendAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, which would end the
        // process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout) {
    while (size > 0) {
        pollfd entry {fd, POLLIN, 0};
        // The timeout restarts for each wait, so a peer that trickles bytes can stretch the total
        // past it.
        const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool SendFrame(int fd, const std::vector<std::uint8_t>& payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    return SendAll(fd, reinterpret_cast<const std::uint8_t*>(&length), sizeof length) &&
           SendAll(fd, payload.data(), payload.size());
}

std::optional<std::vector<std::uint8_t>> ReceiveFrame(int fd, std::size_t maxSize, std::chrono::milliseconds timeout) {
    std::uint32_t length = 0;
    if (!ReceiveAll(fd, reinterpret_cast<std::uint8_t*>(&length), sizeof length, timeout)) return std::nullopt;
    // Checked before allocating, so a bogus length cannot request a huge buffer.
    if (length > maxSize) return std::nullopt;
    std::vector<std::uint8_t> payload(length);
    if (!ReceiveAll(fd, payload.data(), payload.size(), timeout)) return std::nullopt;
    return payload;
}

}  // namespace simstandin
