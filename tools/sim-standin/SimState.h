#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace simstandin {

// How the FSUIPC endpoint misbehaves on purpose, so clients can be tested
// against a server that does not answer or answers wrongly.
enum class Fault {
    None,
    NoReply,          // batches are taken but never answered
    BadReply,         // batches are served but answered with 0
    UnknownId,        // the last record of a batch comes back with an unknown id
    WildSize,         // the first record comes back with a size far past the request area
    WildDestination,  // the first read comes back with a destination the client never gave
};

bool ParseFault(std::string_view text, Fault* fault);
const char* FaultName(Fault fault);
std::string FaultNames();

// One write a client sent.
struct WriteRecord {
    std::uint32_t offset;
    std::vector<std::uint8_t> bytes;
};

// What the FSUIPC endpoint has served since start: each answered batch is one
// exchange, each record in it one read or one write.
struct ServedCounts {
    std::uint64_t exchanges = 0;
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
};

// What stands behind the offsets: the stand-in is plain memory; a bridge to a
// real simulator maps some offsets onto it. Reads see memory first and the
// store then fills the bytes it maps; a client's write lands in memory and is
// then handed to the store. Called on the server loop's thread.
class IOffsetStore {
public:
    virtual ~IOffsetStore() = default;
    virtual void OverlayRead(std::uint32_t offset, std::uint8_t* out, std::uint32_t size) = 0;
    virtual void ClientWrite(std::uint32_t offset, const std::uint8_t* data, std::uint32_t size) = 0;
};

// The simulator as the stand-in holds it: 64 KiB of offsets, the writes
// received since start and the fault mode. Used on the server loop's thread only.
class SimState {
public:
    static constexpr std::size_t kOffsetSpace = 65536;
    static constexpr std::size_t kMaxLogEntries = 100000;

    SimState();

    // Copies `size` bytes at `offset`; bytes past the offset space read as 0.
    void ReadOffsets(std::uint32_t offset, std::uint8_t* out, std::uint32_t size) const;
    // A client's write: recorded, then applied (bytes past the space are dropped).
    void ClientWrite(std::uint32_t offset, const std::uint8_t* data, std::uint32_t size);
    // The control command's write: applied, not recorded.
    void SetOffsets(std::uint32_t offset, const std::uint8_t* data, std::uint32_t size);

    // The store behind the memory (not owned; null: memory only).
    void SetStore(IOffsetStore* store) { mStore = store; }

    Fault CurrentFault() const { return mFault; }

    ServedCounts& Served() { return mServed; }
    const ServedCounts& Served() const { return mServed; }
    // "exchanges N", "reads N" and "writes N", one a line.
    std::string StatsText() const;
    void SetFault(Fault fault) { mFault = fault; }

    // One line per recorded write: offset, size, bytes in hex, and a decoding
    // of keyboard records (0x3200) and display texts (0x3380).
    std::string LogText() const;

private:
    std::array<std::uint8_t, kOffsetSpace> mOffsets {};
    std::deque<WriteRecord> mLog;
    std::size_t mDropped = 0;  // oldest records let go to bound memory
    Fault mFault = Fault::None;
    ServedCounts mServed;
    IOffsetStore* mStore = nullptr;
};

}  // namespace simstandin
