// Switch input of CKestrovaController: scanning on and off, the switch read
// thread that turns frames into per-switch calls, and the refresh watcher.
#include "device/KestrovaController.h"

#include "device/BoardId.h"
#include "device/SwitchFrame.h"
#include "platform/LastError.h"
#include "platform/NamedEvent.h"

#include <chrono>
#include <cstdio>

namespace device {

namespace {

using namespace std::chrono_literals;

constexpr const char* kStartEventPrefix = "KeyMatrixReadThreadStartEvent-";
constexpr const char* kWatcherEndSuffix = "Kestrova Thread - {04B7BC2B-1CCA-406a-98C3-6971DB8EEDB8}";
constexpr const char* kRefreshSuffix = "Kestrova Event - {B2B7F5A1-234B-4cbd-930C-F0465879E0C6}";
constexpr int kSwitchReadTimeoutMs = 50;

std::string SerialObjectName(const std::string& serial, const char* suffix) {
    char name[160];
    std::snprintf(name, sizeof name, "%.8s:%s", serial.c_str(), suffix);
    return name;
}

}  // namespace

// Shared by the switch read thread and its refresh watcher.
struct CKestrovaController::WatcherState {
    std::atomic<bool> refresh{true};
    std::mutex mutex;  // guards done
    std::condition_variable ended;
    bool done = false;
};

bool CKestrovaController::EnableSwitches(bool on, SwitchCallback callback, void* user, bool wide) {
    if (on) {
        if (mSwitchesEnabled.load() || !callback) return false;
    } else {
        if (!mSwitchesEnabled.load()) return false;
        StopSwitchThread();
    }
    ClearQueue(kReportClassSwitches);
    int mode = 0;
    if (on) mode = (GetDeviceProductId() == kWideSwitchProduct && wide) ? 2 : 1;
    if (!Send(1, {0x18, static_cast<std::uint8_t>(mode)})) return false;
    mSwitchMode = mode;
    if (on && !StartSwitchThread(std::move(callback), user)) {
        // No thread reads the frames: scanning goes back off.
        Send(1, {0x18, 0});
        mSwitchMode = 0;
        return false;
    }
    mSwitchesEnabled = on;
    return true;
}

bool CKestrovaController::StartSwitchThread(SwitchCallback callback, void* user) {
    const std::string serial = GetSerialNumber();
    if (mSwitchThread.joinable() && mSwitchThread.get_id() == std::this_thread::get_id()) {
        // Turned off and on again from the thread's own callback: the thread
        // cannot wait for its own end, so it goes on with the new callback
        // once the callback returns, and reports every switch afresh.
        mSwitchThreadRunning = true;
        callback(serial.c_str(), 0, 0, user);
        mSwitchRestart = SwitchRestart{std::move(callback), user};
        return true;
    }
    if (mSwitchThread.joinable()) mSwitchThread.join();  // a thread that ended by itself
    mSwitchThreadRunning = true;
    std::shared_ptr<platform::NamedEvent> startEvent =
        platform::NamedEvent::Create(std::string(kStartEventPrefix) + serial, true, false);
    if (!startEvent) {
        mSwitchThreadRunning = false;
        return false;
    }
    callback(serial.c_str(), 0, 0, user);
    mPreviousFrame.fill(0);
    mSwitchThread = std::thread(
        [this, callback = std::move(callback), user, startEvent] { SwitchReadThread(callback, user, startEvent); });
    startEvent->Wait();
    return true;
}

void CKestrovaController::StopSwitchThread() {
    if (mSwitchThread.joinable()) {
        mSwitchThreadRunning = false;
        // The callback may turn scanning off from the thread itself.
        if (mSwitchThread.get_id() == std::this_thread::get_id()) return;
        mSwitchThread.join();
    }
    ClearQueue(kReportClassSwitches);
}

void CKestrovaController::SwitchReadThread(SwitchCallback callback, void* user,
                                          std::shared_ptr<platform::NamedEvent> startEvent) {
    // Our own reference: the starter may close its handle the moment it sees the signal.
    startEvent->Set();
    startEvent.reset();
    auto state = std::make_shared<WatcherState>();
    bool reportAll = true;
    SwitchFrame frame;
    const std::string serial = GetSerialNumber();

    mLayer.DeviceSetReadTimeout(mHandle, kSwitchReadTimeoutMs);
    auto watcherEnd = platform::NamedEvent::Create(SerialObjectName(serial, kWatcherEndSuffix), false, false);
    std::thread watcher([serial, state] { RefreshWatcher(serial, state); });
    std::this_thread::sleep_for(250ms);

    std::unique_lock lock(mLock, std::defer_lock);
    while (mSwitchThreadRunning.load()) {
        if (!lock.owns_lock()) lock.lock();
        if (state->refresh.exchange(false)) {
            Send(1, {0x19});
            reportAll = true;
        }
        std::uint8_t report[8] = {};
        const int got = ReadWithQueue(kReportClassSwitches, 1, report, sizeof report);
        if (got != 8) {
            lock.unlock();
            if (got == 0 && platform::GetLastError() == platform::ERROR_DEV_NOT_EXIST) mSwitchThreadRunning = false;
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (!frame.Apply(report)) {
            // The rest of the frame follows; the lock stays held. The pause only
            // gives the board time to send it, so it is skipped when it is here.
            if (mLayer.DeviceQueuedReports(mHandle, 1) == 0 && QueuedReportCount(kReportClassSwitches) == 0) {
                std::this_thread::sleep_for(1ms);
            }
            continue;
        }
        lock.unlock();
        const SwitchFrame::Words& words = frame.WordsOf();
        if (!reportAll && words == mPreviousFrame) continue;

        int result = 1;
        const bool wide = mSwitchMode.load() == 2;
        for (int half = 0; half < (wide ? 2 : 1) && result == 1; ++half) {
            const bool high = half == 1;
            const int shift = high ? 8 : 0;
            for (int w = 0; w < 8 && result == 1; ++w) {
                const int now = (words[static_cast<std::size_t>(w)] >> shift) & 0xFF;
                const int before = (mPreviousFrame[static_cast<std::size_t>(w)] >> shift) & 0xFF;
                if (!reportAll && words[static_cast<std::size_t>(w)] == mPreviousFrame[static_cast<std::size_t>(w)]) {
                    continue;
                }
                for (int bit = 0; bit < 8 && result == 1; ++bit) {
                    const int value = (now >> bit) & 1;
                    if (!reportAll && value == ((before >> bit) & 1)) continue;
                    result = callback(serial.c_str(), SwitchFrame::SwitchNumber(w, bit, high), value, user);
                    if (mSwitchRestart) result = 2;  // the rest of the frame goes to the new callback
                }
            }
        }
        reportAll = false;
        mPreviousFrame = words;
        if (result == 0) mSwitchThreadRunning = false;
        if (mSwitchRestart) {
            callback = std::move(mSwitchRestart->callback);
            user = mSwitchRestart->user;
            mSwitchRestart.reset();
            mSwitchThreadRunning = true;
            mPreviousFrame.fill(0);
            reportAll = true;
            state->refresh = true;
        }
    }

    if (watcherEnd) watcherEnd->Set();
    {
        std::unique_lock done(state->mutex);
        state->ended.wait_for(done, 10s, [&] { return state->done; });
    }
    // A watcher that did not end in time keeps only its own shared state.
    if (state->done) {
        watcher.join();
    } else {
        watcher.detach();
    }
    if (lock.owns_lock()) lock.unlock();
}

void CKestrovaController::RefreshWatcher(std::string serial, std::shared_ptr<WatcherState> state) {
    auto end = platform::NamedEvent::Create(SerialObjectName(serial, kWatcherEndSuffix), false, false);
    auto refresh = platform::NamedEvent::Create(SerialObjectName(serial, kRefreshSuffix), false, false);
    if (end && refresh) {
        while (!end->Wait(500ms)) {
            if (refresh->Wait(200ms)) state->refresh = true;
        }
    }
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->ended.notify_all();
}

void CKestrovaController::RequestSwitchRefresh() {
    auto refresh = platform::NamedEvent::OpenExisting(SerialObjectName(GetSerialNumber(), kRefreshSuffix));
    if (!refresh) return;
    refresh->Set();
    std::this_thread::sleep_for(100ms);
}

}  // namespace device
