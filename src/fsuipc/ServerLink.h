#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace fsuipc {

// The server window of a link: one connection to the socket that the FSUIPC
// server (or WideClient) listens on, named after its window class in the
// runtime folder. Sending the "message" is a blocking exchange with time-out.
// The wire format is described in docs/fsuipc-protocol.md.
class ServerLink {
public:
    // Connects to <runtime>/<windowClass>; null when no server listens there.
    static std::unique_ptr<ServerLink> Connect(std::string_view windowClass);

    ~ServerLink();
    ServerLink(const ServerLink&) = delete;

    // The program ends: exchanges under way and later ones fail at once as
    // timed out, on every link, until ResumeExchanges.
    static void AbandonExchanges();
    static void ResumeExchanges();
    ServerLink& operator=(const ServerLink&) = delete;

    // Sends `message` carrying the mapping name and waits up to `timeout` for
    // the reply value. On failure the thread's last error says why: 1460 no
    // answer in time, 1400 the server is gone, anything else a transport fault.
    bool SendMessage(std::uint32_t message, std::string_view mappingName, std::chrono::milliseconds timeout,
                     std::uint32_t* reply);

private:
    explicit ServerLink(int fd) : mFd(fd) {}

    int mFd;
    std::uint32_t mSequence = 0;  // pairs replies with requests; a late reply to a timed-out attempt is dropped
};

// The request frame's fixed header: message, sequence, name length (u32 each).
constexpr std::size_t kRequestHeaderSize = 12;
// The reply frame: sequence, reply value (u32 each).
constexpr std::size_t kReplySize = 8;
// Longest mapping name a frame carries.
constexpr std::size_t kMaxMappingName = 259;

}  // namespace fsuipc
