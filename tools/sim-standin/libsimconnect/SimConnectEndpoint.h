#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace simstandin {

// One event as the simulator received it.
struct TransmittedEvent {
    std::string name;
    std::int32_t data = 0;  // the 32-bit event data, read as signed (axis positions go negative)

    bool operator==(const TransmittedEvent&) const = default;
};

// Everything a client asked of the simulator, in arrival order.
struct EndpointRecord {
    enum class Kind { Map, Transmit };
    Kind kind = Kind::Map;
    std::uint32_t eventId = 0;
    std::string name;  // the simulator event name the client mapped the id to
    // Transmissions only:
    std::int32_t data = 0;
    std::uint32_t objectId = 0;
    std::uint32_t groupId = 0;
    std::uint32_t flags = 0;
};

// The simulator's side of the client library: listens on the "SimConnect"
// socket in the runtime folder, accepts any number of client connections and
// records every mapped and transmitted event. Runs one thread of its own.
class SimConnectEndpoint {
public:
    // Called on the endpoint's thread for every new record.
    using Listener = std::function<void(const EndpointRecord&)>;

    explicit SimConnectEndpoint(Listener listener = {});
    ~SimConnectEndpoint();
    SimConnectEndpoint(const SimConnectEndpoint&) = delete;
    SimConnectEndpoint& operator=(const SimConnectEndpoint&) = delete;

    // Starts listening; false with `error` filled when the socket cannot be
    // made or another endpoint already serves this runtime folder.
    bool Start(std::string* error = nullptr);
    // Closes every connection and removes the socket; safe to call twice.
    void Stop();

    std::vector<EndpointRecord> Records() const;
    // The transmissions only, as `ksv-sim events` prints them.
    std::vector<TransmittedEvent> Events() const;

    // Only the latest records are kept, so a long session cannot grow
    // without bound and a query's answer always fits one reply.
    static constexpr std::size_t kMaxRecords = 10000;

private:
    struct Client;

    void Run();
    bool ReadFrom(Client& client);
    bool Handle(Client& client, const std::vector<std::uint8_t>& payload);
    void Record(EndpointRecord record);

    Listener mListener;
    int mListenFd = -1;
    int mWakeFd = -1;
    std::string mSocketPath;
    std::thread mThread;
    std::vector<std::unique_ptr<Client>> mClients;  // endpoint thread only

    mutable std::mutex mRecordsLock;  // guards mRecords
    std::deque<EndpointRecord> mRecords;
};

// "NAME DATA", one line of `ksv-sim events`.
std::string FormatEvent(const TransmittedEvent& event);

// Asks the endpoint that serves this runtime folder for the events it has
// received; nothing when no endpoint answers in time.
std::optional<std::vector<TransmittedEvent>> QueryEvents(std::chrono::milliseconds timeout);

// `ksv-sim events`: prints the running endpoint's events to `out`, one
// "NAME DATA" line each; false (nothing printed) when no endpoint answers.
bool PrintEvents(std::ostream& out, std::chrono::milliseconds timeout);

// Reads the endpoint's answer to a query; nothing when it is malformed.
std::optional<std::vector<TransmittedEvent>> DecodeEventsReply(const std::uint8_t* data, std::size_t size);

}  // namespace simstandin
