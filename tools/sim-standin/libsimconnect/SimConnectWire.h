#pragma once

// The records the stand-in client library and the simulator stand-in's
// endpoint exchange over the Unix socket "SimConnect" in the runtime folder.
// Every request is one frame (32-bit payload length, then the payload) and is
// answered by one frame that starts with a 32-bit result. Numbers travel in
// the machine's byte order: both ends always run on the same machine.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simstandin {

inline constexpr const char* kSocketName = "SimConnect";
inline constexpr std::uint32_t kProtocolVersion = 1;

// Upper bounds every reader checks before it trusts a length.
inline constexpr std::size_t kMaxRequestSize = 4096;
inline constexpr std::size_t kMaxReplySize = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxNameLength = 256;

enum class Request : std::uint32_t {
    Open = 1,       // version, client name
    MapEvent = 2,   // event id, event name
    Transmit = 3,   // object id, event id, data, group id, flags
    QueryEvents = 4,  // -> count, then count times (event name, data)
};

// One request as the endpoint reads it.
struct DecodedRequest {
    Request type = Request::Open;
    std::uint32_t version = 0;  // Open
    std::string text;           // Open: the client's name; MapEvent: the event name
    std::uint32_t objectId = 0;  // Transmit
    std::uint32_t eventId = 0;   // MapEvent, Transmit
    std::uint32_t data = 0;      // Transmit
    std::uint32_t groupId = 0;   // Transmit
    std::uint32_t flags = 0;     // Transmit
};

// Decodes one request payload; nothing when it is of an unknown type, too
// short, too long or carries a text longer than kMaxNameLength.
std::optional<DecodedRequest> DecodeRequest(const std::uint8_t* data, std::size_t size);

// Builds a payload field by field.
class WireWriter {
public:
    WireWriter& U32(std::uint32_t value);
    // Texts longer than kMaxNameLength do not fit; the caller checks first.
    WireWriter& Text(std::string_view text);
    const std::vector<std::uint8_t>& Bytes() const { return mBytes; }

private:
    std::vector<std::uint8_t> mBytes;
};

// Reads a payload field by field; once a read runs past the end every later
// read fails too, so a caller may check Ok() once at the end.
class WireReader {
public:
    WireReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    std::uint32_t U32();
    std::string Text();
    bool Ok() const { return mOk; }
    bool AtEnd() const { return mOk && mPos == mSize; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
    bool mOk = true;
};

// Where the endpoint listens; empty when the runtime folder is unusable or
// the path would not fit a socket address.
std::filesystem::path SocketPath();

// Connects to the endpoint; -1 when nobody listens.
int ConnectToEndpoint();

// Sends one frame; false on any failure (the peer gone included).
bool SendFrame(int fd, const std::vector<std::uint8_t>& payload);

// Reads one frame of at most `maxSize` bytes, waiting at most `timeout` for
// each part; nothing on time-out, end of stream or an oversized frame.
std::optional<std::vector<std::uint8_t>> ReceiveFrame(int fd, std::size_t maxSize, std::chrono::milliseconds timeout);

}  // namespace simstandin
