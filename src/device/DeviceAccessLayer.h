#pragma once

#include "device/hid/HidBackend.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

struct BoardRecord;

// Names an opened board; 0 names none. Handles are never reused within one
// layer, so a stale handle fails cleanly instead of reaching another board.
using BoardHandle = std::uint32_t;

// The device access layer: opens the boards a HID backend offers, runs a
// reader thread with a 128-report ring per interface, and moves whole
// reports. Every call leaves the thread's last error (0, 87 or 1460).
class DeviceAccessLayer {
public:
    static constexpr std::size_t kMaxBoards = 32;

    explicit DeviceAccessLayer(hid::IHidBackend& backend);
    ~DeviceAccessLayer();
    DeviceAccessLayer(const DeviceAccessLayer&) = delete;
    DeviceAccessLayer& operator=(const DeviceAccessLayer&) = delete;

    // Closes what is open, then opens every complete board the backend offers
    // (up to 32 enter the handle table). The first board's handle, or 0.
    BoardHandle DeviceOpenAll();
    // What a rescan changed: boards closed because they went away, and boards
    // opened because they are new. Handles are those of the handle table.
    struct RescanResult {
        std::vector<BoardHandle> closed;
        std::vector<BoardHandle> opened;
    };
    // Looks at the bus again without disturbing the boards still there: their
    // handles, reader threads and queued reports stay. Boards that are no
    // longer offered, or whose device failed (pulled, perhaps plugged back),
    // are closed; boards offered anew are opened and enter the handle table
    // while it has room (also boards that found no room before).
    RescanResult DeviceRescan();
    void DeviceCloseAll();
    // Closes one board; its handle names no board afterwards.
    void DeviceClose(BoardHandle handle);
    int DeviceCount() const;
    // Boards that are open but found no place in the handle table.
    int DeviceUntakenCount() const;
    // The n-th board (1-based) of the handle table, or 0 with error 87.
    BoardHandle DeviceHandle(int n) const;

    // Whole input reports while another fits in `length`; bytes read. Each
    // report is waited for up to the board's read time-out, cut to
    // `waitLimitMs` when that is not negative.
    int DeviceRead(BoardHandle handle, int interfaceIndex, std::uint8_t* buffer, std::size_t length,
                   int waitLimitMs = -1);
    // Whole output reports while another fits in `length`; bytes written.
    int DeviceWrite(BoardHandle handle, int interfaceIndex, const std::uint8_t* buffer, std::size_t length);
    // Milliseconds, negative for no limit (the start value).
    bool DeviceSetReadTimeout(BoardHandle handle, int milliseconds);
    // Empty when the handle names no board.
    std::u16string DeviceSerialNumber(BoardHandle handle) const;
    std::uint16_t DeviceProductId(BoardHandle handle) const;
    bool DeviceIsKnown(BoardHandle handle) const;
    // Reports received on an interface and not yet read.
    std::size_t DeviceQueuedReports(BoardHandle handle, int interfaceIndex) const;

private:
    // A live, taken board, or null with error 87. Caller holds mLock.
    std::shared_ptr<BoardRecord> FindUsable(BoardHandle handle) const;
    // The same for a transfer, which also needs a valid interface and buffer.
    std::shared_ptr<BoardRecord> FindUsable(BoardHandle handle, int interfaceIndex, const void* buffer) const;
    std::shared_ptr<BoardRecord> OpenBoard(const std::vector<hid::HidInterfaceInfo>& interfaces);
    // The backend's known interfaces grouped by physical board, in the order found.
    std::vector<std::vector<hid::HidInterfaceInfo>> EnumerateBoards();
    void CloseAllLocked();

    hid::IHidBackend& mBackend;

    mutable std::mutex mLock;  // the global lock: guards mBoards, mTable, mNextHandle and every record's fields
    std::map<BoardHandle, std::shared_ptr<BoardRecord>> mBoards;
    std::vector<BoardHandle> mTable;  // the boards the application has taken, in opening order
    BoardHandle mNextHandle = 1;

    std::mutex mWriteInFlight;  // held from issuing a write until it completes: one write in the whole layer
};

}  // namespace device
