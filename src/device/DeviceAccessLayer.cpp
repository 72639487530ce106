/*
 * Keeps a HID backend's open boards in mBoards under handles that only count up, plus mTable, the
 * at most kMaxBoards handles the application may use. EnumerateBoards groups interfaces by parent
 * id, and OpenBoard turns a group of exactly two into a BoardRecord with both devices open and
 * both readers started. DeviceOpenAll rebuilds everything, while DeviceRescan closes only vanished
 * or failed boards and opens new ones. Transfers look a record up under mLock and keep it alive
 * through the shared_ptr. They then read or write without the global lock, and each call leaves a
 * last error.
 */
#include "device/DeviceAccessLayer.h"

#include "device/BoardId.h"
#include "device/BoardRecord.h"
#include "platform/FaultGuard.h"
#include "platform/LastError.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace device {

namespace {

// Both serial and language string are cut to 8 UTF-16 units before they are compared, so a longer
// match still counts.
constexpr std::size_t kSerialChars = 8;

bool ValidInterface(int interfaceIndex) { return interfaceIndex == 0 || interfaceIndex == 1; }

std::u16string ReadSerial(hid::IHidDevice& device) {
    std::u16string serial;
    // A failed query gives an empty serial, as does one equal to the language list.
    if (!device.SerialNumber(serial)) return {};
    if (serial.size() > kSerialChars) serial.resize(kSerialChars);
    // Some boards answer the language list for the serial: that is no serial.
    std::u16string languages;
    if (device.IndexedString(0, languages)) {
        if (languages.size() > kSerialChars) languages.resize(kSerialChars);
        if (languages == serial) serial.clear();
    }
    return serial;
}

}  // namespace

DeviceAccessLayer::DeviceAccessLayer(hid::IHidBackend& backend) : mBackend(backend) {}

DeviceAccessLayer::~DeviceAccessLayer() { DeviceCloseAll(); }

std::vector<std::vector<hid::HidInterfaceInfo>> DeviceAccessLayer::EnumerateBoards() {
    // Maps a parent id to its group's position in `boards`, so interfaces gather in order of first
    // appearance: parents A, B, A give [[A, A], [B]].
    std::map<std::string, std::size_t> byParent;
    std::vector<std::vector<hid::HidInterfaceInfo>> boards;
    for (auto& info : mBackend.Enumerate()) {
        if (!IsBoardVendor(info.vendorId) || !IsBoardProduct(info.productId)) continue;
        auto [found, added] = byParent.try_emplace(info.parentId, boards.size());
        if (added) boards.emplace_back();
        boards[found->second].push_back(std::move(info));
    }
    return boards;
}

BoardHandle DeviceAccessLayer::DeviceOpenAll() {
    // Every earlier handle goes stale here; new handles continue from mNextHandle, so none
    // repeats.
    DeviceCloseAll();
    const auto boards = EnumerateBoards();
    std::lock_guard lock(mLock);
    for (const auto& interfaces : boards) {
        // Groups that fail to open consume no handle.
        auto record = OpenBoard(interfaces);
        if (!record) continue;
        const BoardHandle handle = mNextHandle++;
        // Past 32 a board still gets a handle and stays open, but is not inUse; DeviceUntakenCount
        // counts it, and a rescan may take it later.
        if (mTable.size() < kMaxBoards) {
            record->inUse = true;
            mTable.push_back(handle);
        }
        mBoards.emplace(handle, std::move(record));
    }
    platform::SetLastError(platform::ERROR_SUCCESS);
    return mTable.empty() ? 0 : mTable.front();
}

DeviceAccessLayer::RescanResult DeviceAccessLayer::DeviceRescan() {
    const auto boards = EnumerateBoards();
    // A board is the same board while both its interfaces are offered at the same paths.
    std::set<std::string> offered;
    for (const auto& interfaces : boards) {
        for (const auto& info : interfaces) offered.insert(info.path);
    }
    RescanResult result;
    std::set<std::string> open;
    std::vector<std::shared_ptr<BoardRecord>> closing;
    {
        std::lock_guard lock(mLock);
        for (auto it = mBoards.begin(); it != mBoards.end();) {
            const auto& record = it->second;
            // A board re-plugged at new paths counts as gone plus new, since its stored paths are
            // no longer offered.
            const bool present =
                !record->Failed() && std::all_of(record->interfaces.begin(), record->interfaces.end(), [&](const auto& iface) {
                    return iface && offered.count(iface->Info().path) != 0;
                });
            if (present) {
                for (const auto& iface : record->interfaces) open.insert(iface->Info().path);
                ++it;
                continue;
            }
            // Only taken boards are reported closed; an untaken one leaves silently.
            if (record->inUse) result.closed.push_back(it->first);
            mTable.erase(std::remove(mTable.begin(), mTable.end(), it->first), mTable.end());
            // Held in `closing` so it can be stopped and closed after the lock is dropped; a
            // transfer already holding the record keeps it alive.
            closing.push_back(record);
            it = mBoards.erase(it);
        }
    }
    // Closing and opening wait on devices: the boards still there keep their
    // reads and writes meanwhile, so the global lock is not held.
    for (const auto& record : closing) record->SignalStop();
    for (const auto& record : closing) record->Close();
    std::vector<std::shared_ptr<BoardRecord>> added;
    for (const auto& interfaces : boards) {
        // A group sharing any path with a kept board is that board, not a new one.
        const bool known = std::any_of(interfaces.begin(), interfaces.end(),
                                       [&](const auto& info) { return open.count(info.path) != 0; });
        if (known) continue;
        if (auto record = OpenBoard(interfaces)) added.push_back(std::move(record));
    }
    std::lock_guard lock(mLock);
    // New boards get handles only now, in bus order, after they opened.
    for (auto& record : added) mBoards.emplace(mNextHandle++, std::move(record));
    // Boards waiting for room, the older first, take the places that came free.
    for (auto& [handle, record] : mBoards) {
        if (record->inUse || mTable.size() >= kMaxBoards) continue;
        record->inUse = true;
        mTable.push_back(handle);
        result.opened.push_back(handle);
    }
    platform::SetLastError(platform::ERROR_SUCCESS);
    return result;
}

std::shared_ptr<BoardRecord> DeviceAccessLayer::OpenBoard(const std::vector<hid::HidInterfaceInfo>& interfaces) {
    // A board seen with only one interface is skipped until a later scan finds both.
    if (interfaces.size() != 2) return nullptr;
    auto record = std::make_shared<BoardRecord>();
    for (const auto& info : interfaces) {
        // The interface with 5-byte output reports drives the ports.
        const int index = info.outputReportLength == 5 ? 0 : 1;
        if (record->interfaces[index]) return nullptr;
        auto device = mBackend.Open(info.path);
        if (!device) return nullptr;
        // The serial comes from whichever interface is opened first.
        if (record->interfaces[0] == nullptr && record->interfaces[1] == nullptr) {
            record->serialNumber = ReadSerial(*device);
        }
        record->productId = info.productId;
        record->interfaces[index] = std::make_unique<BoardInterface>(info, std::move(device));
    }
    // Readers start only after both devices opened, so a rejected group leaves no thread running.
    for (auto& iface : record->interfaces) iface->StartReader();
    return record;
}

void DeviceAccessLayer::DeviceCloseAll() {
    std::lock_guard lock(mLock);
    CloseAllLocked();
}

void DeviceAccessLayer::CloseAllLocked() {
    // Two passes: every board is told to stop before any is closed.
    for (auto& [handle, record] : mBoards) record->SignalStop();
    for (auto& [handle, record] : mBoards) record->Close();
    mBoards.clear();
    mTable.clear();
}

void DeviceAccessLayer::DeviceClose(BoardHandle handle) {
    std::lock_guard lock(mLock);
    auto found = mBoards.find(handle);
    if (found == mBoards.end()) return;
    found->second->Close();
    mBoards.erase(found);
    mTable.erase(std::remove(mTable.begin(), mTable.end(), handle), mTable.end());
}

int DeviceAccessLayer::DeviceCount() const {
    std::lock_guard lock(mLock);
    return static_cast<int>(mTable.size());
}

int DeviceAccessLayer::DeviceUntakenCount() const {
    std::lock_guard lock(mLock);
    // Every handle in mTable is also in mBoards, so the difference is the open but untaken boards.
    return static_cast<int>(mBoards.size() - mTable.size());
}

BoardHandle DeviceAccessLayer::DeviceHandle(int n) const {
    std::lock_guard lock(mLock);
    // 1-based: n = 1 gives mTable[0]; 0 or anything past the end sets 87.
    if (n < 1 || static_cast<std::size_t>(n) > mTable.size()) {
        platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
        return 0;
    }
    return mTable[static_cast<std::size_t>(n) - 1];
}

std::shared_ptr<BoardRecord> DeviceAccessLayer::FindUsable(BoardHandle handle) const {
    auto found = mBoards.find(handle);
    // A board that is dead or untaken is refused like an unknown handle.
    if (found == mBoards.end() || !found->second->Live() || !found->second->inUse) {
        platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return found->second;
}

std::shared_ptr<BoardRecord> DeviceAccessLayer::FindUsable(BoardHandle handle, int interfaceIndex,
                                                           const void* buffer) const {
    if (!ValidInterface(interfaceIndex) || buffer == nullptr) {
        platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return FindUsable(handle);
}

int DeviceAccessLayer::DeviceRead(BoardHandle handle, int interfaceIndex, std::uint8_t* buffer, std::size_t length,
                                  int waitLimitMs) {
    std::shared_ptr<BoardRecord> record;
    int timeoutMs = -1;
    {
        std::lock_guard lock(mLock);
        record = FindUsable(handle, interfaceIndex, buffer);
        if (!record) return 0;
        timeoutMs = record->readTimeoutMs;
    }
    // The smaller limit wins, with negative meaning none: board -1 with limit 200 gives 200, board
    // 100 with limit 200 gives 100, and limit -1 keeps the board's.
    if (waitLimitMs >= 0 && (timeoutMs < 0 || waitLimitMs < timeoutMs)) timeoutMs = waitLimitMs;
    BoardInterface& iface = *record->interfaces[static_cast<std::size_t>(interfaceIndex)];
    // Reports longer than a ring slot are copied only up to the slot size.
    const std::size_t reportLength = std::min<std::size_t>(iface.Info().inputReportLength, ReportRing::kSlotBytes);
    std::size_t done = 0;
    // Serialises readers of one interface, so two callers never split one stream of reports
    // between them.
    std::lock_guard reader(iface.ReaderLock());
    // Only whole reports: 70 bytes with 32-byte reports take at most two (64 bytes). A zero report
    // length reads nothing.
    while (reportLength > 0 && length - done >= reportLength) {
        ReportRing::Slot report;
        // The first time-out ends the loop; reports already copied are kept.
        if (!iface.TakeReport(report, timeoutMs)) break;
        // Copied out with no lock held: a bad buffer must not leave a lock taken.
        std::memcpy(buffer + done, report.data(), reportLength);
        done += reportLength;
    }
    // Any bytes mean success; none means time-out, also when the buffer fits no report.
    platform::SetLastError(done > 0 ? platform::ERROR_SUCCESS : platform::ERROR_TIMEOUT);
    return static_cast<int>(done);
}

int DeviceAccessLayer::DeviceWrite(BoardHandle handle, int interfaceIndex, const std::uint8_t* buffer,
                                   std::size_t length) {
    std::shared_ptr<BoardRecord> record;
    {
        std::lock_guard lock(mLock);
        record = FindUsable(handle, interfaceIndex, buffer);
        if (!record) return 0;
    }
    BoardInterface& iface = *record->interfaces[static_cast<std::size_t>(interfaceIndex)];
    const std::size_t reportLength = iface.Info().outputReportLength;
    std::size_t done = 0;
    // A buffer too short for one report moves nothing: that is a failure too.
    std::uint32_t error = platform::ERROR_INSUFFICIENT_BUFFER;
    while (reportLength > 0 && length - done >= reportLength) {
        int written = -1;
        bool faulted = false;
        platform::FaultRecord fault;
        {
            // One lock for the whole layer: a write to any board waits for the write in flight on
            // any other.
            std::lock_guard inFlight(mWriteInFlight);
            // Checked after the lock is taken, because the board may have closed while this call
            // waited.
            if (!record->Live()) {
                error = platform::ERROR_TIMEOUT;  // the board went while we waited for our turn
                break;
            }
            // The device call is guarded here so that a fault releases the write
            // slot before it is handed on to the caller's guard.
            faulted = !platform::CallGuarded(
                [&] { written = iface.Device().Write(buffer + done, reportLength); }, fault);
        }
        if (faulted) {
            platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
            // mWriteInFlight is already released here; `done` counts the reports written before
            // the fault.
            platform::PassFaultOn(fault);
            return static_cast<int>(done);
        }
        if (written < 0) {
            error = platform::ERROR_INVALID_PARAMETER;
            break;
        }
        if (static_cast<std::size_t>(written) != reportLength) {
            error = platform::ERROR_GEN_FAILURE;  // a short write: the report did not go out whole
            break;
        }
        done += reportLength;
    }
    // As with reads, a partial transfer still reports success.
    platform::SetLastError(done > 0 ? platform::ERROR_SUCCESS : error);
    return static_cast<int>(done);
}

bool DeviceAccessLayer::DeviceSetReadTimeout(BoardHandle handle, int milliseconds) {
    std::lock_guard lock(mLock);
    auto record = FindUsable(handle);
    if (!record) return false;
    // Every negative value is stored as -1, meaning no limit.
    record->readTimeoutMs = milliseconds < 0 ? -1 : milliseconds;
    platform::SetLastError(platform::ERROR_SUCCESS);
    return true;
}

std::u16string DeviceAccessLayer::DeviceSerialNumber(BoardHandle handle) const {
    std::lock_guard lock(mLock);
    auto record = FindUsable(handle);
    if (!record) return {};
    platform::SetLastError(platform::ERROR_SUCCESS);
    return record->serialNumber;
}

std::uint16_t DeviceAccessLayer::DeviceProductId(BoardHandle handle) const {
    std::lock_guard lock(mLock);
    auto record = FindUsable(handle);
    if (!record) return 0;
    platform::SetLastError(platform::ERROR_SUCCESS);
    return record->productId;
}

bool DeviceAccessLayer::DeviceIsKnown(BoardHandle handle) const {
    std::lock_guard lock(mLock);
    auto found = mBoards.find(handle);
    // Unlike FindUsable, this accepts an untaken board.
    return found != mBoards.end() && found->second->Live();
}

std::size_t DeviceAccessLayer::DeviceQueuedReports(BoardHandle handle, int interfaceIndex) const {
    std::shared_ptr<BoardRecord> record;
    {
        std::lock_guard lock(mLock);
        if (!ValidInterface(interfaceIndex)) return 0;
        auto found = mBoards.find(handle);
        if (found == mBoards.end()) return 0;
        record = found->second;
    }
    // No Live or inUse check here; a record in mBoards always has both interfaces, since OpenBoard
    // returns only complete ones.
    return record->interfaces[static_cast<std::size_t>(interfaceIndex)]->QueuedReports();
}

}  // namespace device
