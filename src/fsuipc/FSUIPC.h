#pragma once

#include "fsuipc/FSUIPCResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class NamedSharedMemory;
}

namespace fsuipc {

class ServerLink;

// Fixed simulator offsets the link itself uses.
constexpr std::uint32_t kOffsetFsuipcVersion = 0x3304;
constexpr std::uint32_t kOffsetSimVersion = 0x3308;
constexpr std::uint32_t kOffsetLibraryVersion = 0x330A;
constexpr std::uint32_t kOffsetKeyMessage = 0x3200;
constexpr std::uint32_t kOffsetDisplayText = 0x3380;
constexpr std::uint32_t kOffsetDisplayControl = 0x32FA;

constexpr std::uint32_t kRequestAreaSize = 0x8000;   // the whole shared mapping
constexpr std::uint32_t kRequestAreaLimit = 0x7F00;  // what one batch may use
constexpr std::uint32_t kLibraryVersion = 1004;
constexpr std::uint32_t kMinimumFsuipcVersion = 0x19980005;
constexpr std::uint32_t kSimVersionSignature = 0xFADE;

// One link to the FSUIPC server: read and write requests are queued in a
// shared request area and handed to the server as one batch by Process.
// A link must not be used by two threads at once.
class CFSUIPC {
public:
    CFSUIPC();
    ~CFSUIPC();
    CFSUIPC(const CFSUIPC&) = delete;
    CFSUIPC& operator=(const CFSUIPC&) = delete;

    bool Open();
    void Close();

    // Queues a read; the data reaches `destination` during the next Process.
    FSUIPCResult Read(std::uint32_t offset, std::uint32_t size, void* destination);
    // Queues a write; the bytes are copied at once.
    FSUIPCResult Write(std::uint32_t offset, std::uint32_t size, const void* source);
    // Sends the queued batch and completes the reads.
    FSUIPCResult Process();
    FSUIPCResult ReadAndProcess(std::uint32_t offset, std::uint32_t size, void* destination);
    FSUIPCResult WriteAndProcess(std::uint32_t offset, std::uint32_t size, const void* source);

    bool IsOpen() const { return isOpen; }
    FSUIPCResult LastResult() const { return lastResult; }
    const char* ResultText() const;

    // The value at `buffer` read as the OffsetType `type`; 0.0 for Unknown and codes above 7.
    static double ValueAsDouble(std::uint32_t type, const void* buffer);

    std::uint32_t LinkKind() const { return linkKind; }
    std::uint32_t FsuipcVersion() const { return fsuipcVersion; }
    std::uint32_t SimVersion() const { return simVersion; }
    const std::string& MappingName() const { return mappingAtom; }

protected:
    bool isOpen = false;
    std::uint32_t linkKind = 0;  // 0 none, 1 FSUIPC ("UIPCMAIN"), 2 WideClient ("FS98MAIN")
    FSUIPCResult lastResult = FSUIPC_ERR_OK;
    std::unique_ptr<ServerLink> serverWindow;
    std::uint32_t messageId = 0;
    std::string mappingAtom;  // the mapping name the message carries to the server
    std::unique_ptr<platform::NamedSharedMemory> mappingHandle;
    std::uint8_t* requestArea = nullptr;
    std::uint8_t* nextRequest = nullptr;
    std::uint32_t fsuipcVersion = 0;
    std::uint32_t simVersion = 0;
    std::uint32_t libraryVersion = kLibraryVersion;
    std::uint32_t requestedSimVersion = 0;

private:
    // Where a queued read delivers. The record carries only a token (index + 1)
    // so that nothing the server writes back can point the copy elsewhere.
    struct PendingRead {
        void* destination;
        std::uint32_t size;
    };

    FSUIPCResult Store(FSUIPCResult result);
    bool FailOpen(FSUIPCResult result);
    bool CanQueue(std::uint64_t recordAndData) const;
    bool SendBatch();
    void DeliverReplies();

    std::vector<PendingRead> pendingReads;
};

// A set of reads taken in as few Process calls as the request area allows:
// for a poller that needs many offsets at once (the output worker's pass, the
// offset monitor). The same (offset, size) added twice is read once.
class CFSUIPCReadBatch {
public:
    // The index under which the value of (offset, size) will be found.
    std::size_t Add(std::uint32_t offset, std::uint32_t size);
    // Index of (offset, size) when it was added; -1 otherwise.
    std::ptrdiff_t Find(std::uint32_t offset, std::uint32_t size) const;
    void Clear();
    std::size_t Size() const { return mEntries.size(); }
    bool Empty() const { return mEntries.empty(); }

    // Queues the reads on `link` (whose request area must be empty) and runs
    // Process whenever the area is full and once at the end. Stops at the
    // first failure and returns its result; FSUIPC_ERR_OK when every read
    // was delivered. An empty batch sends nothing. A read too large for an
    // empty area is never delivered and the rest go on.
    FSUIPCResult Exchange(CFSUIPC& link);

    // Whether the last Exchange delivered entry `index`, and its bytes
    // (empty when not delivered).
    bool Delivered(std::size_t index) const { return index < mEntries.size() && mEntries[index].delivered; }
    std::span<const std::uint8_t> Value(std::size_t index) const;
    // Process calls made by the last Exchange.
    int Exchanges() const { return mExchanges; }

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t size;
        std::size_t at;  // where its bytes go in mData
        bool delivered;
    };
    static std::uint64_t Key(std::uint32_t offset, std::uint32_t size) {
        return (std::uint64_t {offset} << 32) | size;
    }

    std::vector<Entry> mEntries;
    std::vector<std::uint8_t> mData;
    std::unordered_map<std::uint64_t, std::size_t> mIndex;
    int mExchanges = 0;
};

}  // namespace fsuipc
