/*
 * Talks to an FSUIPC server through a named shared-memory request area. Open finds the server
 * link, creates a mapping under a name unique to this process and runs a version handshake. Read
 * and Write only append records to the area. Process ends the batch, sends the mapping name by
 * message and copies returned read data into the destinations queued with the reads. Each call
 * stores its outcome in lastResult, and a failed send closes the link. CFSUIPCReadBatch collects
 * distinct reads and spreads them over as many Process calls as the area needs.
 */
#include "FSUIPC.h"

#include "fsuipc/OffsetType.h"
#include "fsuipc/ServerLink.h"
#include "platform/LastError.h"
#include "platform/NamedSharedMemory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace fsuipc {

namespace {

constexpr const char* kMessageName = "FsasmLib:IPC";
constexpr std::uint32_t kMessageNumber = 0xC1A5;  // what "FsasmLib:IPC" registers as
constexpr std::uint32_t kReadRecord = 1;
constexpr std::uint32_t kWriteRecord = 2;
constexpr std::uint32_t kReadHeader = 16;
constexpr std::uint32_t kWriteHeader = 12;
constexpr auto kSendTimeout = std::chrono::milliseconds(2000);
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// With kSendTimeout and kRetryPause, a send that never gets an answer gives up after at most 4 ×
// (2000 + 100) ms, that is 8.4 s.
constexpr int kSendAttempts = 4;
constexpr int kHandshakePasses = 5;

// Makes each mapping name of this process distinct, also when links open on
// several threads at once.
std::atomic<std::uint32_t> gMappingCounter {0};

// A little-endian value at any alignment, as the request area and the offsets hold it.
template <typename T>
T Load(const std::uint8_t* at) {
    // memcpy avoids unaligned access: records are packed at any byte position, for example a read
    // with 3 data bytes moves the next record by 19.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreU32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

// Stands in for registering the window message: the number is fixed by the protocol.
std::uint32_t RegisterMessage(const char* name) {
    return std::strcmp(name, kMessageName) == 0 ? kMessageNumber : 0;
}

}  // namespace

CFSUIPC::CFSUIPC() = default;

CFSUIPC::~CFSUIPC() { Close(); }

FSUIPCResult CFSUIPC::Store(FSUIPCResult result) {
    lastResult = result;
    return result;
}

bool CFSUIPC::FailOpen(FSUIPCResult result) {
    Close();
    Store(result);
    return false;
}

bool CFSUIPC::Open() {
    // A link already open is left untouched rather than reopened.
    if (requestArea) {
        Store(FSUIPC_ERR_OPEN);
        return false;
    }
    fsuipcVersion = 0;
    simVersion = 0;

    // Tries UIPCMAIN first, then FS98MAIN. linkKind records which one answered (1 or 2), and only
    // the second makes a failed version check report FSUIPC_ERR_RUNNING.
    serverWindow = ServerLink::Connect("UIPCMAIN");
    linkKind = 1;
    if (!serverWindow) {
        serverWindow = ServerLink::Connect("FS98MAIN");
        linkKind = 2;
    }
    if (!serverWindow) {
        linkKind = 0;
        Store(FSUIPC_ERR_NOFS);
        return false;
    }
    const bool viaWideClient = linkKind == 2;

    messageId = RegisterMessage(kMessageName);
    if (messageId == 0) return FailOpen(FSUIPC_ERR_REGMSG);

    // The counter separates mappings of the same process. For example, process 0x1F4 opening its
    // first link uses "FsasmLib:IPC:1F4:0".
    const std::uint32_t counter = gMappingCounter.fetch_add(1);
    // Set before the handshake, because Read, Write and Process refuse to run unless isOpen is
    // true.
    isOpen = true;
    char name[kMaxMappingName + 1];
    std::snprintf(name, sizeof name, "%s:%X:%X", kMessageName, static_cast<unsigned>(::getpid()), counter);

    mappingHandle.reset();
    mappingAtom = name;
    if (mappingAtom.empty()) return FailOpen(FSUIPC_ERR_ATOM);
    bool existed = false;
    mappingHandle = platform::NamedSharedMemory::CreateOrOpen(mappingAtom, kRequestAreaSize, &existed);
    // A mapping that already existed under this name belongs to something else, so the open fails
    // with FSUIPC_ERR_MAP rather than sharing it.
    if (!mappingHandle || existed) return FailOpen(FSUIPC_ERR_MAP);
    requestArea = mappingHandle->Data();
    if (!requestArea) return FailOpen(FSUIPC_ERR_VIEW);
    nextRequest = requestArea;

    // Up to five round trips, stopping as soon as both versions are nonzero. The library version
    // is written only on the first pass, and passes from the second on pause 100 ms to give the
    // server time to fill the versions in.
    for (int pass = 1; pass <= kHandshakePasses; ++pass) {
        if (fsuipcVersion != 0 && simVersion != 0) break;
        Read(kOffsetFsuipcVersion, 4, &fsuipcVersion);
        Read(kOffsetSimVersion, 4, &simVersion);
        if (pass == 1) Write(kOffsetLibraryVersion, 2, &libraryVersion);  // the low bytes: little-endian
        if (Process() != FSUIPC_ERR_OK) {
            // Copied before FailOpen, because Close runs inside it; the caller then sees the
            // handshake's own error.
            const FSUIPCResult failed = lastResult;
            return FailOpen(failed);
        }
        if (pass >= 2) std::this_thread::sleep_for(kRetryPause);
    }

    if (fsuipcVersion < kMinimumFsuipcVersion || (simVersion >> 16) != kSimVersionSignature) {
        return FailOpen(viaWideClient ? FSUIPC_ERR_RUNNING : FSUIPC_ERR_VERSION);
    }
    simVersion &= 0xFFFF;
    // requestedSimVersion 0 accepts any simulator.
    if (requestedSimVersion != 0 && requestedSimVersion != simVersion) return FailOpen(FSUIPC_ERR_WRONGFS);
    Store(FSUIPC_ERR_OK);
    return true;
}

void CFSUIPC::Close() {
    mappingAtom.clear();
    requestArea = nullptr;
    mappingHandle.reset();
    serverWindow.reset();
    messageId = 0;
    nextRequest = nullptr;
    isOpen = false;
    // Dropping the queued destinations means a later Process can never write into buffers from a
    // closed link.
    pendingReads.clear();
}

const char* CFSUIPC::ResultText() const { return fsuipc::ResultText(lastResult); }

bool CFSUIPC::CanQueue(std::uint64_t recordAndData) const {
    const std::uint64_t used = static_cast<std::uint64_t>(nextRequest - requestArea);
    // 4 more bytes keep room for the terminator.
    return used + recordAndData + 4 <= kRequestAreaLimit;
}

FSUIPCResult CFSUIPC::Read(std::uint32_t offset, std::uint32_t size, void* destination) {
    if (!isOpen || !requestArea) return Store(FSUIPC_ERR_NOTOPEN);
    if (!CanQueue(std::uint64_t {kReadHeader} + size)) return Store(FSUIPC_ERR_SIZE);
    // Token 0 means the reply is discarded. Otherwise the token is the 1-based position in
    // pendingReads, so the third read with a destination gets 3, and DeliverReplies copies into
    // pendingReads[2].
    std::uint32_t token = 0;
    if (destination) {
        pendingReads.push_back({destination, size});
        token = static_cast<std::uint32_t>(pendingReads.size());
    }
    StoreU32(nextRequest, kReadRecord);
    StoreU32(nextRequest + 4, offset);
    StoreU32(nextRequest + 8, size);
    StoreU32(nextRequest + 12, token);
    // The data bytes start zeroed, so the area has room for the server's reply.
    std::memset(nextRequest + kReadHeader, 0, size);
    nextRequest += kReadHeader + size;
    return Store(FSUIPC_ERR_OK);
}

FSUIPCResult CFSUIPC::Write(std::uint32_t offset, std::uint32_t size, const void* source) {
    if (!isOpen || !requestArea) return Store(FSUIPC_ERR_NOTOPEN);
    if (!CanQueue(std::uint64_t {kWriteHeader} + size)) return Store(FSUIPC_ERR_SIZE);
    StoreU32(nextRequest, kWriteRecord);
    StoreU32(nextRequest + 4, offset);
    StoreU32(nextRequest + 8, size);
    // A zero-size write queues only its 12-byte header and never touches `source`.
    if (size > 0) std::memcpy(nextRequest + kWriteHeader, source, size);
    nextRequest += kWriteHeader + size;
    return Store(FSUIPC_ERR_OK);
}

bool CFSUIPC::SendBatch() {
    for (int attempt = 1; attempt <= kSendAttempts; ++attempt) {
        std::uint32_t reply = 0;
        if (serverWindow->SendMessage(messageId, mappingAtom, kSendTimeout, &reply)) {
            // Only a reply of 1 counts as accepted.
            if (reply == 1) return true;
            Store(FSUIPC_ERR_DATA);  // answered, but refused: the link stays open
            return false;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    // After the last attempt fails, the platform's last error picks the result: no error or a
    // timeout gives FSUIPC_ERR_TIMEOUT, an invalid window gives FSUIPC_ERR_NOFS, and anything else
    // gives FSUIPC_ERR_SENDMSG.
    switch (platform::GetLastError()) {
    case platform::ERROR_SUCCESS:
    case platform::ERROR_TIMEOUT:
        Store(FSUIPC_ERR_TIMEOUT);
        break;
    case platform::ERROR_INVALID_WINDOW_HANDLE:
        Store(FSUIPC_ERR_NOFS);
        break;
    default:
        Store(FSUIPC_ERR_SENDMSG);
        break;
    }
    const FSUIPCResult failed = lastResult;
    Close();
    Store(failed);
    return false;
}

FSUIPCResult CFSUIPC::Process() {
    if (!isOpen || !requestArea) return Store(FSUIPC_ERR_NOTOPEN);
    // An empty batch is not sent; FSUIPC_ERR_NODATA tells the caller nothing was queued.
    if (nextRequest == requestArea) return Store(FSUIPC_ERR_NODATA);
    // Writes the zero id that ends the server's walk, into the 4 bytes CanQueue kept free. The
    // cursor is rewound before sending, so the next batch starts at the beginning even when the
    // send fails.
    StoreU32(nextRequest, 0);
    nextRequest = requestArea;

    if (!SendBatch()) {
        // Tokens restart at 1 with each batch, so pendingReads is emptied on failure as well as on
        // success.
        pendingReads.clear();
        return lastResult;
    }
    DeliverReplies();
    pendingReads.clear();
    return Store(FSUIPC_ERR_OK);
}

// Walks the records the server handed back. The area is shared with another
// process, so every field is read once into a local and checked before use: a
// record that reaches past the area ends the walk, and data goes only to the
// destinations this link queued, with the size it queued them with.
void CFSUIPC::DeliverReplies() {
    std::uint32_t pos = 0;
    // For example, a 4-byte read at position 0 spans 16 + 4 bytes, so the next record starts at
    // 20.
    while (kRequestAreaSize - pos >= 4) {
        const std::uint32_t id = Load<std::uint32_t>(requestArea + pos);
        if (id == 0) break;
        const std::uint32_t header = id == kReadRecord ? kReadHeader : id == kWriteRecord ? kWriteHeader : 0;
        // An unknown record id is overwritten with 0 and ends the walk, so the rest of the area is
        // ignored.
        if (header == 0) {
            StoreU32(requestArea + pos, 0);
            break;
        }
        if (kRequestAreaSize - pos < header) break;
        const std::uint32_t size = Load<std::uint32_t>(requestArea + pos + 8);
        if (size > kRequestAreaSize - pos - header) break;
        if (id == kReadRecord) {
            const std::uint32_t token = Load<std::uint32_t>(requestArea + pos + 12);
            // A read is copied only if its token names a queued destination of the same size. A
            // zero size or an unknown token skips the copy but still advances the walk.
            if (token != 0 && size != 0 && token <= pendingReads.size() && pendingReads[token - 1].size == size) {
                std::memcpy(pendingReads[token - 1].destination, requestArea + pos + header, size);
            }
        }
        pos += header + size;
    }
}

FSUIPCResult CFSUIPC::ReadAndProcess(std::uint32_t offset, std::uint32_t size, void* destination) {
    const FSUIPCResult queued = Read(offset, size, destination);
    // A queueing error is returned without sending anything already queued; that stays for the
    // next Process.
    return queued != FSUIPC_ERR_OK ? queued : Process();
}

FSUIPCResult CFSUIPC::WriteAndProcess(std::uint32_t offset, std::uint32_t size, const void* source) {
    const FSUIPCResult queued = Write(offset, size, source);
    return queued != FSUIPC_ERR_OK ? queued : Process();
}

double CFSUIPC::ValueAsDouble(std::uint32_t type, const void* buffer) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    switch (type) {
    case OffsetByte:
        return bytes[0];
    case OffsetShortInt:
        // OffsetShortInt is a signed byte, so 0xFF gives -1.0, while OffsetByte gives 255.0.
        return static_cast<std::int8_t>(bytes[0]);
    case OffsetWord:
        return Load<std::uint16_t>(bytes);
    case OffsetSmallInt:
        return Load<std::int16_t>(bytes);
    case OffsetLongWord:
        return Load<std::uint32_t>(bytes);
    case OffsetLongInt:
        return Load<std::int32_t>(bytes);
    case OffsetFloat64:
        return Load<double>(bytes);
    // An unknown type gives 0.0.
    default:
        return 0.0;
    }
}

}  // namespace fsuipc

namespace fsuipc {

std::size_t CFSUIPCReadBatch::Add(std::uint32_t offset, std::uint32_t size) {
    // Reads are merged by the pair (offset, size). Add(100, 4), Add(200, 2), Add(100, 4) returns
    // 0, 1, 0 and leaves 6 bytes of data.
    const auto [found, added] = mIndex.try_emplace(Key(offset, size), mEntries.size());
    if (added) {
        mEntries.push_back({offset, size, mData.size(), false});
        mData.resize(mData.size() + size);
    }
    return found->second;
}

std::ptrdiff_t CFSUIPCReadBatch::Find(std::uint32_t offset, std::uint32_t size) const {
    const auto found = mIndex.find(Key(offset, size));
    // -1 marks a pair that was never added.
    return found == mIndex.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

void CFSUIPCReadBatch::Clear() {
    mEntries.clear();
    mData.clear();
    mIndex.clear();
    // mExchanges counts the Process calls of the last Exchange; Clear resets it with the entries.
    mExchanges = 0;
}

FSUIPCResult CFSUIPCReadBatch::Exchange(CFSUIPC& link) {
    mExchanges = 0;
    // Every entry starts undelivered, so a failed or skipped one reads as empty through Value.
    for (Entry& entry : mEntries) entry.delivered = false;
    // A read the server leaves out reads as zeros, as a single read into a cleared buffer would.
    std::fill(mData.begin(), mData.end(), std::uint8_t {0});

    std::vector<std::size_t> queued;  // the entries of the batch being filled
    const auto process = [&] {
        ++mExchanges;
        const FSUIPCResult result = link.Process();
        if (result == FSUIPC_ERR_OK) {
            // Only a successful send marks its entries delivered; entries from earlier sends keep
            // their mark when a later one fails.
            for (std::size_t i : queued) mEntries[i].delivered = true;
        }
        queued.clear();
        return result;
    };
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        Entry& entry = mEntries[i];
        // One that cannot fit even an empty area is left out, and costs no early send.
        if (std::uint64_t {kReadHeader} + entry.size + 4 > kRequestAreaLimit) continue;
        FSUIPCResult result = link.Read(entry.offset, entry.size, mData.data() + entry.at);
        if (result == FSUIPC_ERR_SIZE && !queued.empty()) {
            // The area is full: send what it holds and start the next batch with this read.
            result = process();
            // A failed send stops the walk, and later entries are never queued.
            if (result != FSUIPC_ERR_OK) return result;
            result = link.Read(entry.offset, entry.size, mData.data() + entry.at);
        }
        if (result != FSUIPC_ERR_OK) return result;
        queued.push_back(i);
    }
    // The last partial batch is sent here, so n entries need as few Process calls as the area
    // allows.
    return queued.empty() ? FSUIPC_ERR_OK : process();
}

std::span<const std::uint8_t> CFSUIPCReadBatch::Value(std::size_t index) const {
    // An undelivered or failed entry gives an empty span rather than zeros.
    if (!Delivered(index)) return {};
    const Entry& entry = mEntries[index];
    return {mData.data() + entry.at, entry.size};
}

}  // namespace fsuipc
