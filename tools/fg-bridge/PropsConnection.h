#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace fgbridge {

// One TCP connection to FlightGear's property server (its telnet protocol):
// text lines out, lines ending in "\r\n" back.
class PropsConnection {
public:
    using Clock = std::chrono::steady_clock;

    PropsConnection() = default;
    ~PropsConnection();
    PropsConnection(const PropsConnection&) = delete;
    PropsConnection& operator=(const PropsConnection&) = delete;

    bool Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout, std::string* error);
    void Close();
    bool IsOpen() const { return mFd >= 0; }

    bool Send(const std::string& text, std::string* error);
    // The next line without its line end; false on time-out, end of stream or
    // a line longer than any property value the bridge expects.
    bool ReadLine(std::string* line, Clock::time_point deadline, std::string* error);
    // Discards what has arrived so far; false when the peer has gone.
    bool Discard();

private:
    int mFd = -1;
    std::string mBuffer;
};

}  // namespace fgbridge
