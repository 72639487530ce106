/*
 * Serves batch requests passed through shared memory. A client connects to a sequenced-packet
 * socket named after the window class in the runtime folder and sends frames. Each frame carries a
 * message number, a sequence number and the name of its request area. ServeFrame opens that area
 * once per connection and walks its records, answering reads from SimState and passing writes to
 * it. The current fault may then alter the area before the answer, the sequence plus a reply
 * value, is sent. Connections are kept by descriptor until a read fails, the peer closes or a
 * frame is malformed.
 */
#include "FsuipcEndpoint.h"

#include "SimState.h"

#include "platform/Folders.h"
#include "platform/NamedSharedMemory.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace simstandin {

namespace {

constexpr std::uint32_t kMessageNumber = 0xC1A5;  // "FsasmLib:IPC"
// The request area is 32768 bytes; every record bound below is checked against this size.
constexpr std::size_t kAreaSize = 0x8000;
// A request frame: message number, sequence number and name length, four bytes each, then the name
// without a terminator.
constexpr std::size_t kRequestHeader = 12;
constexpr std::size_t kMaxName = 259;
constexpr std::uint32_t kReadRecord = 1;
constexpr std::uint32_t kWriteRecord = 2;
// A read record has a 16-byte header (id, offset, size and a fourth word) followed by size bytes
// the server fills; a write record has a 12-byte header followed by the bytes to write.
constexpr std::uint32_t kReadHeader = 16;
constexpr std::uint32_t kWriteHeader = 12;

std::uint32_t LoadU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreU32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

// Positions of the records of a batch, walked with the same bounds the client uses.
std::vector<std::size_t> RecordPositions(const std::uint8_t* area) {
    std::vector<std::size_t> positions;
    std::size_t pos = 0;
    while (kAreaSize - pos >= 4) {
        const std::uint32_t id = LoadU32(area + pos);
        const std::uint32_t header = id == kReadRecord ? kReadHeader : id == kWriteRecord ? kWriteHeader : 0;
        if (header == 0 || kAreaSize - pos < header) break;
        const std::uint32_t size = LoadU32(area + pos + 8);
        if (size > kAreaSize - pos - header) break;
        positions.push_back(pos);
        pos += header + size;
    }
    return positions;
}

}  // namespace

std::unique_ptr<FsuipcEndpoint> FsuipcEndpoint::Create(SimState& state, const std::string& windowClass,
                                                       std::string* error) {
    const std::filesystem::path folder = platform::RuntimeFolder();
    if (folder.empty()) {
        *error = "the runtime folder is not available";
        return nullptr;
    }
    ListeningSocket listener;
    if (!ListeningSocket::Listen(folder / windowClass, SOCK_SEQPACKET, &listener, error)) return nullptr;
    return std::unique_ptr<FsuipcEndpoint>(new FsuipcEndpoint(state, std::move(listener)));
}

FsuipcEndpoint::FsuipcEndpoint(SimState& state, ListeningSocket listener)
    : mState(state), mListener(std::move(listener)), mSocketPath(mListener.Path().string()) {}

FsuipcEndpoint::~FsuipcEndpoint() = default;

const std::string& FsuipcEndpoint::SocketPath() const { return mSocketPath; }

void FsuipcEndpoint::CollectFds(std::vector<int>& fds) const {
    fds.push_back(mListener.Fd());
    for (const auto& [fd, connection] : mConnections) fds.push_back(fd);
}

void FsuipcEndpoint::OnReadable(int fd) {
    if (fd == mListener.Fd()) {
        Accept();
        return;
    }
    const auto found = mConnections.find(fd);
    if (found == mConnections.end()) return;
    if (!Receive(found->second)) mConnections.erase(found);
}

void FsuipcEndpoint::Accept() {
    for (;;) {
        Socket socket = AcceptConnection(mListener.Fd());
        if (!socket.Valid()) return;
        const int fd = socket.Fd();
        mConnections[fd] = Connection {std::move(socket), {}, nullptr};
    }
}

bool FsuipcEndpoint::Receive(Connection& connection) {
    // One byte larger than the longest valid frame (12 + 259 = 271), so an oversized packet
    // arrives as 272 bytes and fails the exact-size check instead of passing truncated.
    std::uint8_t frame[kRequestHeader + kMaxName + 1];
    for (;;) {
        const ssize_t got = ::recv(connection.socket.Fd(), frame, sizeof frame, 0);
        // EAGAIN or EINTR keeps the connection until the next round; any other error drops it.
        if (got < 0) return errno == EAGAIN || errno == EINTR;
        if (got == 0) return false;
        if (!ServeFrame(connection, frame, static_cast<std::size_t>(got))) return false;
    }
}

bool FsuipcEndpoint::ServeFrame(Connection& connection, const std::uint8_t* frame, std::size_t size) {
    if (size < kRequestHeader) return false;
    const std::uint32_t message = LoadU32(frame);
    const std::uint32_t sequence = LoadU32(frame + 4);
    const std::uint32_t nameLength = LoadU32(frame + 8);
    if (nameLength == 0 || nameLength > kMaxName || size != kRequestHeader + nameLength) return false;
    const std::string name(reinterpret_cast<const char*>(frame + kRequestHeader), nameLength);

    const Fault fault = mState.CurrentFault();
    // With no-reply the frame is consumed but neither served nor answered, and the connection
    // stays open.
    if (fault == Fault::NoReply) return true;

    std::uint32_t reply = 0;
    // A frame with another message number is answered with reply 0, and no area is touched.
    if (message == kMessageNumber) {
        // The area is opened again only when the name changes or the previous attempt failed; a
        // failed open leaves the reply at 0.
        if (connection.mappingName != name || !connection.mapping) {
            connection.mapping = platform::NamedSharedMemory::OpenExisting(name, kAreaSize);
            connection.mappingName = name;
        }
        if (connection.mapping) {
            std::uint8_t* area = connection.mapping->Data();
            const std::vector<std::size_t> positions = RecordPositions(area);
            // Faults are applied after serving, so the client reads an altered result from a batch
            // that was fully served.
            ServeBatch(area, positions);
            InjectFault(area, positions);
            ++mState.Served().exchanges;
            reply = fault == Fault::BadReply ? 0 : 1;
        }
    }
    std::uint8_t answer[8];
    StoreU32(answer, sequence);
    StoreU32(answer + 4, reply);
    // A client that stopped reading gets no answer; it times out on its own.
    ::send(connection.socket.Fd(), answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
    return true;
}

void FsuipcEndpoint::ServeBatch(std::uint8_t* area, const std::vector<std::size_t>& positions) {
    for (std::size_t pos : positions) {
        const std::uint32_t id = LoadU32(area + pos);
        const std::uint32_t offset = LoadU32(area + pos + 4);
        const std::uint32_t size = LoadU32(area + pos + 8);
        if (id == kReadRecord) {
            mState.ReadOffsets(offset, area + pos + kReadHeader, size);
            ++mState.Served().reads;
        } else {
            mState.ClientWrite(offset, area + pos + kWriteHeader, size);
            ++mState.Served().writes;
        }
    }
}

// Only headers are altered: unknown-id gives the last record an id of 7, wild-size replaces the
// first record's size, and wild-destination replaces the fourth header word of the first read
// record.
void FsuipcEndpoint::InjectFault(std::uint8_t* area, const std::vector<std::size_t>& positions) {
    if (positions.empty()) return;
    switch (mState.CurrentFault()) {
    case Fault::UnknownId:
        StoreU32(area + positions.back(), 7);
        break;
    case Fault::WildSize:
        StoreU32(area + positions.front() + 8, 0x7FFFFFF0);
        break;
    case Fault::WildDestination:
        for (std::size_t pos : positions) {
            if (LoadU32(area + pos) == kReadRecord) {
                StoreU32(area + pos + 12, 0xDEADBEEF);
                break;
            }
        }
        break;
    default:
        break;
    }
}

}  // namespace simstandin
