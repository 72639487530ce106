#pragma once

#include "device/ReportRing.h"
#include "device/hid/HidBackend.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace device {

// One HID interface of an opened board: its device, its reader thread and
// the ring the thread fills.
class BoardInterface {
public:
    BoardInterface(hid::HidInterfaceInfo info, std::unique_ptr<hid::IHidDevice> device);
    ~BoardInterface();  // stops the reader thread
    BoardInterface(const BoardInterface&) = delete;
    BoardInterface& operator=(const BoardInterface&) = delete;

    void StartReader();
    // Signals the stop event; the thread ends within one read slice.
    void SignalStop();
    // Waits for the reader thread to end.
    void JoinReader();
    // Wakes every DeviceRead waiting on this interface: the board is closing.
    void SignalClose();

    // Takes the oldest report, waiting up to `timeoutMs` (negative: no
    // limit) when the ring is empty. False on time-out, read error, stop or close.
    bool TakeReport(ReportRing::Slot& out, int timeoutMs);
    std::size_t QueuedReports() const;
    // The device failed a read: it went away (a board plugged back in is a
    // new device, found by the next enumeration).
    bool Failed() const { return mFailed.load(); }

    const hid::HidInterfaceInfo& Info() const { return mInfo; }
    hid::IHidDevice& Device() { return *mDevice; }
    // Serialises DeviceRead callers of this interface: one reader at a time.
    std::mutex& ReaderLock() { return mReaderLock; }

private:
    void ReaderLoop();

    const hid::HidInterfaceInfo mInfo;
    const std::unique_ptr<hid::IHidDevice> mDevice;
    std::thread mReader;
    std::mutex mReaderLock;  // guards nothing of its own: held by the one DeviceRead allowed at a time

    mutable std::mutex mRingLock;  // guards mRing and the four events below
    std::condition_variable mRingChanged;
    ReportRing mRing;
    bool mDataEvent = false;
    bool mReadErrorEvent = false;
    bool mStopEvent = false;
    bool mStoppedEvent = false;
    bool mClosed = false;
    std::atomic<bool> mFailed {false};  // set by the reader thread, never cleared
};

// One opened board. Lives while the layer lists it; a caller that waits on it
// holds its own reference, so closing never pulls the record from under it.
struct BoardRecord {
    static constexpr std::uint32_t kLiveSignature = 0x494F5761;
    static constexpr std::uint32_t kClosedSignature = 0xF00FBEEF;

    std::atomic<std::uint32_t> signature{kLiveSignature};
    // The fields below are guarded by the layer's global lock.
    bool inUse = false;
    int readTimeoutMs = -1;
    int writeTimeoutMs = -1;
    std::u16string serialNumber;
    std::uint16_t productId = 0;
    std::array<std::unique_ptr<BoardInterface>, 2> interfaces;

    bool Live() const { return signature.load() == kLiveSignature; }
    // Either interface's device failed: the board is gone even if its paths are offered again.
    bool Failed() const;
    // Asks both reader threads to stop (several boards stop in parallel).
    void SignalStop();
    // Waits for both reader threads, wakes waiting readers and marks the record closed.
    void Close();
};

}  // namespace device
