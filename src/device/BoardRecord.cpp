/*
 * Runs one reader thread per board interface and hands its reports to callers through a ring
 * guarded by mRingLock. The thread reads in 250 ms slices, pushes each report and signals
 * mRingChanged with the data, read-error or stopped flag; TakeReport pops or waits on the same
 * condition. Shutdown signals stop, joins the thread and then, in BoardRecord::Close, wakes the
 * remaining waiters with SignalClose.
 */
#include "device/BoardRecord.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace device {

namespace {
constexpr int kReadSliceMs = 250;
}

BoardInterface::BoardInterface(hid::HidInterfaceInfo info, std::unique_ptr<hid::IHidDevice> device)
    : mInfo(std::move(info)), mDevice(std::move(device)) {}

BoardInterface::~BoardInterface() {
    // Stop must come first: the loop ends only when it sees mStopEvent, so joining without it
    // would wait forever.
    SignalStop();
    JoinReader();
}

void BoardInterface::StartReader() { mReader = std::thread([this] { ReaderLoop(); }); }

void BoardInterface::SignalStop() {
    {
        std::lock_guard lock(mRingLock);
        mStopEvent = true;
    }
    mRingChanged.notify_all();
    // CancelRead is called after the lock is released, asking the device to end a Read in progress
    // early.
    mDevice->CancelRead();
}

void BoardInterface::JoinReader() {
    if (mReader.joinable()) mReader.join();
}

void BoardInterface::SignalClose() {
    {
        std::lock_guard lock(mRingLock);
        mClosed = true;
    }
    mRingChanged.notify_all();
}

void BoardInterface::ReaderLoop() {
    for (;;) {
        std::uint8_t buffer[ReportRing::kSlotBytes] = {};
        const int count = mDevice->Read(buffer, sizeof buffer, kReadSliceMs);
        std::unique_lock lock(mRingLock);
        // Stop is checked after every read under the lock, so a report read after stop is dropped;
        // a read returning 0 just starts the next slice.
        if (mStopEvent) break;
        if (count > 0) {
            if (!mRing.Push(buffer, static_cast<std::size_t>(count))) {
                std::fprintf(stderr, "Error allocating memory to read pipe.  Error: %d\n", ENOMEM);
                continue;
            }
            mDataEvent = true;
            mRingChanged.notify_all();
        } else if (count < 0) {
            mReadErrorEvent = true;
            mFailed = true;
            mRingChanged.notify_all();
            // A failing device fails at once; wait a slice before the next read
            // instead of spinning.
            mRingChanged.wait_for(lock, std::chrono::milliseconds(kReadSliceMs), [this] { return mStopEvent; });
            if (mStopEvent) break;
        }
    }
    std::lock_guard lock(mRingLock);
    mStoppedEvent = true;
    mRingChanged.notify_all();
}

bool BoardInterface::TakeReport(ReportRing::Slot& out, int timeoutMs) {
    std::unique_lock lock(mRingLock);
    if (mRing.Pop(out)) return true;
    if (mClosed || mStoppedEvent) return false;
    // The events are cleared before waiting, so only a push, error, stop or close that happens
    // after this point wakes the wait.
    mDataEvent = false;
    mReadErrorEvent = false;
    auto signalled = [this] { return mDataEvent || mReadErrorEvent || mStoppedEvent || mClosed; };
    if (timeoutMs < 0) {
        mRingChanged.wait(lock, signalled);
    } else if (!mRingChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
        return false;
    }
    // Woken by a read error, stop or close without new data, the call returns false.
    return mDataEvent && mRing.Pop(out);
}

std::size_t BoardInterface::QueuedReports() const {
    std::lock_guard lock(mRingLock);
    return mRing.Count();
}

bool BoardRecord::Failed() const {
    for (const auto& iface : interfaces) {
        if (iface && iface->Failed()) return true;
    }
    return false;
}

void BoardRecord::SignalStop() {
    for (auto& iface : interfaces) {
        if (iface) iface->SignalStop();
    }
}

void BoardRecord::Close() {
    // Every thread is signalled before any is joined, so both interfaces stop in parallel; the
    // signature turns to closed last, after every waiter was woken.
    SignalStop();
    for (auto& iface : interfaces) {
        if (!iface) continue;
        iface->JoinReader();
        iface->SignalClose();
    }
    signature.store(kClosedSignature);
}

}  // namespace device
