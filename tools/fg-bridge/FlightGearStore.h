#pragma once

#include "MappingTable.h"
#include "PropsConnection.h"
#include "SimState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fgbridge {

struct BridgeSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5401;
    // Pause between two polling rounds; a round itself takes one simulator frame.
    std::chrono::milliseconds interval {5};
    // A round not answered in this time means FlightGear has stopped answering.
    std::chrono::milliseconds replyTimeout {10000};
    std::chrono::milliseconds retryDelay {1000};
};

// The offsets of the mapping table, backed by a running FlightGear. A poller
// thread reads every mapped property in one request per round and keeps the
// latest values; reads of mapped offsets are served from them without waiting
// on the simulator. Writes and events become property sets and commands sent
// at once over a second connection. Both connections come back by themselves
// when FlightGear restarts.
class FlightGearStore : public simstandin::IOffsetStore {
public:
    using Say = std::function<void(const std::string&)>;

    FlightGearStore(MappingTable table, BridgeSettings settings, Say say);
    ~FlightGearStore() override;
    FlightGearStore(const FlightGearStore&) = delete;
    FlightGearStore& operator=(const FlightGearStore&) = delete;

    void Start();
    void Stop();

    void OverlayRead(std::uint32_t offset, std::uint8_t* out, std::uint32_t size) override;
    void ClientWrite(std::uint32_t offset, const std::uint8_t* data, std::uint32_t size) override;
    // A SimConnect event a client transmitted; any thread.
    void OnEvent(const std::string& name, std::int32_t data);

    // Polling rounds completed since start (all connections).
    std::uint64_t Rounds() const { return mRounds.load(); }

private:
    struct Property {
        std::string path;
        std::string value;
        bool known = false;    // a value has arrived (or was set by us)
        bool missing = false;     // FlightGear answered that it has no such property
        bool mayBeEmpty = false;  // a text property: an empty answer is a value
        int pendingSets = 0;   // sets queued but not yet sent
        int skipRounds = 0;    // rounds that may still carry the value from before our set
    };
    struct Outgoing {
        std::string line;
        int property = -1;
    };

    // The indices of a row's property and its alternatives ("A|B").
    std::vector<int> PropertyIndices(const std::string& paths);
    // Called with mLock held: the first alternative FlightGear has (the first
    // one when it has none).
    int Active(const std::vector<int>& alternatives) const;
    void PollLoop();
    void WriteLoop();
    bool Synchronise(PropsConnection& connection, std::string* error);
    bool PollRound(PropsConnection& connection, std::string* error);
    void Report();
    // Called with mLock held.
    void QueueSet(int property, const std::string& value);
    void QueueLine(const std::string& line);
    bool WaitFor(std::chrono::milliseconds delay);

    const MappingTable mTable;
    const BridgeSettings mSettings;
    Say mSay;
    std::vector<std::vector<int>> mRowProperty;    // property indices of each offset row
    std::vector<std::vector<int>> mEventProperty;  // of each event row; none for commands

    mutable std::mutex mLock;  // guards mProperties, mOutbox, mUnknownEvents
    std::vector<Property> mProperties;
    std::deque<Outgoing> mOutbox;
    std::set<std::string> mUnknownEvents;
    std::condition_variable mWake;

    std::atomic<bool> mStopping {false};
    std::atomic<std::uint64_t> mRounds {0};
    std::thread mPoller;
    std::thread mWriter;
};

}  // namespace fgbridge
