/*
 * Drives the board outputs from the output conditions on four threads. The read thread copies the
 * host's items on each pass and gathers every offset the output ports' conditions will read. The
 * first read of the pass then takes all of those offsets in one exchange. Each port is then
 * evaluated and written through ActivateOutput, which finds the module's controller through the
 * host and sends the write according to the port type. The flash and identify threads work from
 * copies of their port maps, which are guarded by mMutex, and they sleep on mWake so that the
 * destructor can stop them. A "link not open" result starts a reconnect countdown, which moves one
 * step per port evaluated.
 */
#include "output/OutputWorker.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"
#include "device/KestrovaController.h"
#include "fsuipc/KestrovaFSUIPC.h"
#include "output/DisplayWriter.h"
#include "output/OutputPortType.h"
#include "output/OutputWorkerHost.h"
#include "tracker/ItemMap.h"
#include "tracker/VariableStore.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

namespace output {

namespace {

constexpr const char* kCategory = "OutputWorker";
constexpr int kStatusReady = 1;  // "opened and ready" is a plain notice
constexpr const char* kReconnectedText = "FSUIPC reconnected";
// Trace of the countdown: ReadFailed sets it to 0, and five StepReconnect calls take it to 5. The
// sixth call then tries Connect and ends the countdown at -1.
constexpr int kReconnectAfter = 5;
constexpr auto kPausedPoll = std::chrono::milliseconds(100);
// Each flash interval is one half of the blink, so a fast port is lit for 500 ms and then dark for
// 500 ms.
constexpr auto kFastFlash = std::chrono::milliseconds(500);
constexpr auto kSlowFlash = std::chrono::milliseconds(1000);
// The identify on phase lasts kIdentifyOnExtra plus kIdentifyWait, which is 1200 ms. The off phase
// lasts kIdentifyWait alone, which is 1000 ms.
constexpr auto kIdentifyOnExtra = std::chrono::milliseconds(200);
constexpr auto kIdentifyWait = std::chrono::milliseconds(1000);

// A controller's 7-segment digits as the display cache writes them.
class ControllerDisplay : public IDisplayWriter {
public:
    // Holds only a reference to the controller, so it must not outlive the WithModuleController
    // callback it is built in.
    explicit ControllerDisplay(device::CKestrovaController& controller) : mController(controller) {}
    int WriteDisplay(int firstColumn, const std::string& text, int width, int justification, char pad) override {
        return mController.WriteDisplay(firstColumn, text, width, justification, pad);
    }

private:
    device::CKestrovaController& mController;
};

}  // namespace

// mDisplays is built in the initializer list because it needs the host's log.
COutputWorker::COutputWorker(IOutputWorkerHost& host) : mHost(host), mDisplays(host.Log()) {
    common::CSettings& settings = mHost.Settings();
    mFsuipcDisabled = settings.GetBool("fsuipcdisabled");
    mSimConnectDisabled = settings.GetBool("simconnectdisabled");
    // Read once here rather than on the read thread: the settings store is
    // the GUI thread's, and the worker is built on it.
    mReadInterval = std::max(std::chrono::milliseconds(settings.GetInt("fsuipcreadinterval")), kMinReadInterval);
    mHost.Log().Write(0, kCategory, "FSUIPCDisabled = %d\n", mFsuipcDisabled ? 1 : 0);

    // The worker passes itself as the conditions' IOffsetReader, so every offset a condition reads
    // comes back through ReadOffset.
    mConditions = std::make_unique<COutputConditions>(
        *this, mHost.Variables(), mHost.Status(), mHost.Log(),
        COutputConditions::Options{.fsuipcDisabled = mFsuipcDisabled, .simConnectDisabled = mSimConnectDisabled});

    // No link object exists yet, so EnsureLink calls Connect, which creates the link object.
    if (!mFsuipcDisabled) EnsureLink();

    // The threads start last, once the settings, the conditions and the link are in place.
    mReadThread = std::thread(&COutputWorker::ReadThread, this);
    // The pointer to member picks the list each flash thread blinks, so one function serves both
    // speeds.
    mSlowFlashThread = std::thread(&COutputWorker::FlashThread, this, &COutputWorker::mSlowFlashList, kSlowFlash);
    mFastFlashThread = std::thread(&COutputWorker::FlashThread, this, &COutputWorker::mFastFlashList, kFastFlash);
    mIdentifyThread = std::thread(&COutputWorker::IdentifyThread, this);
}

COutputWorker::~COutputWorker() {
    {
        // mRunning is set under mMutex so that a thread between its predicate check and its wait
        // cannot miss the notify that follows.
        std::lock_guard lock(mMutex);
        mRunning = false;
    }
    mWake.notify_all();
    // The read thread ends after its current read at the latest; the flash
    // threads wake from their sleep at once.
    if (mReadThread.joinable()) mReadThread.join();
    if (mFastFlashThread.joinable()) mFastFlashThread.join();
    if (mSlowFlashThread.joinable()) mSlowFlashThread.join();
    {
        std::lock_guard lock(mMutex);
        // The identify thread watches mIdentifyWake rather than mRunning, so it keeps blinking
        // until this point, after the other threads have been joined.
        mIdentifyWake = true;
    }
    mWake.notify_all();
    // Joined rather than forgotten: the thread reads this worker's lists.
    if (mIdentifyThread.joinable()) mIdentifyThread.join();
    // The link is released only after every thread that could read through it has been joined.
    mFsuipc.reset();
}

// There is no notify here, so a sleeping thread sees the new value only when its current sleep
// ends.
void COutputWorker::SetPaused(bool paused) { mPaused = paused; }

void COutputWorker::AddIdentify(const tracker::TreeItemData& port) {
    std::lock_guard lock(mMutex);
    // A second add with the same config key replaces the stored copy of the port. The identify
    // thread picks the port up at its next phase.
    mIdentifyList[port.szConfigKey] = port;
}

void COutputWorker::RemoveIdentify(const tracker::TreeItemData& port, bool switchOff) {
    // Taken before mMutex, in the same order the identify thread takes the two locks, so the
    // switch-off waits for any phase that is writing.
    std::lock_guard writes(mIdentifyWriteMutex);
    RemoveFrom(mIdentifyList, port, switchOff);
}

void COutputWorker::RemoveFlashing(const tracker::TreeItemData& port, bool switchOff) {
    bool present = false;
    {
        std::lock_guard lock(mMutex);
        // The port is erased from both lists, and it is switched off only if it was in one of
        // them.
        present = mSlowFlashList.erase(port.szConfigKey) + mFastFlashList.erase(port.szConfigKey) > 0;
    }
    if (present && switchOff) ActivateOutput(port, false);
}

// The board write happens after the lock is released. With switchOff set, the port is switched off
// even when it was not in the list.
void COutputWorker::RemoveFrom(PortList& list, const tracker::TreeItemData& port, bool switchOff) {
    {
        std::lock_guard lock(mMutex);
        list.erase(port.szConfigKey);
    }
    if (switchOff) ActivateOutput(port, false);
}

void COutputWorker::ForgetMovingHistory() { mConditions->ForgetMovingHistory(); }

void COutputWorker::ForgetDisplayTexts() { mDisplays.Forget(); }

void COutputWorker::ForgetModule(const std::string& serial) {
    {
        std::lock_guard lock(mMutex);
        for (PortList* list : {&mIdentifyList, &mFastFlashList, &mSlowFlashList}) {
            // Entries are matched by module serial number, so every port of that board leaves all
            // three lists.
            std::erase_if(*list, [&](const auto& entry) { return entry.second.szModuleSerialNumber == serial; });
        }
    }
    // What the board's displays showed went with it; a board that comes back shows nothing yet.
    mDisplays.Forget();
}

// An existing link object is opened again rather than replaced. mConnectionErrorShown posts a
// failure's status text only once, until a successful connect clears the flag.
bool COutputWorker::Connect() {
    common::CLog& log = mHost.Log();
    log.Write(0, kCategory, "Creating FSUIPC Connection");
    if (mFsuipc) {
        log.Write(0, kCategory, "Opening FSUIPC");
        mFsuipc->Open();
    } else {
        log.Write(0, kCategory, "Creating FSUIPC object");
        mFsuipc = std::make_unique<fsuipc::CKestrovaFSUIPC>(0);
    }
    if (mFsuipc->LastResult() == fsuipc::FSUIPC_ERR_OK) {
        log.Write(0, kCategory, "FSUIPC opened and ready to process");
        mHost.Status().PostStatusText(kStatusReady, "FSUIPC opened and ready to process");
        mConnectionErrorShown = false;
        return true;
    }
    log.Write(1, kCategory, "Unable to connect to FSUIPC: %s", mFsuipc->ResultText());
    if (!mConnectionErrorShown) {
        mHost.Status().PostStatusText(common::kStatusError, mFsuipc->ResultText());
        mConnectionErrorShown = true;
    }
    return false;
}

int COutputWorker::EnsureLink() {
    // Returns 0 whenever a link object exists, whether it is open or not.
    if (mFsuipc) return 0;
    Connect();
    return mFsuipc ? 0 : -1;
}

bool COutputWorker::ReadOffset(std::uint32_t offset, void* destination, std::size_t size) {
    // Offsets that are not part of the pass, or that have a different size, are read on their own.
    // The first batched read of a pass triggers the exchange.
    if (EnsureLink() == -1) return false;
    const std::ptrdiff_t index = mPassReads.Find(offset, static_cast<std::uint32_t>(size));
    if (index < 0) return ReadAlone(offset, destination, size);
    if (!mPassReadsExchanged) ExchangePassReads();
    const auto entry = static_cast<std::size_t>(index);
    if (mPassReads.Delivered(entry)) {
        const std::span<const std::uint8_t> bytes = mPassReads.Value(entry);
        std::memcpy(destination, bytes.data(), bytes.size());
        return true;
    }
    // mPassReadsResult is not OK from here on, so the exchange failed. The first read answered
    // gets the exchange's own result, and each later read gets "not open" if the link has closed
    // since.
    if (mPassReadsResult == fsuipc::FSUIPC_ERR_OK) return false;  // left out of an exchange that went well
    fsuipc::FSUIPCResult result = mPassReadsResult;
    if (mPassFailureAnswered && !mFsuipc->IsOpen()) result = fsuipc::FSUIPC_ERR_NOTOPEN;
    mPassFailureAnswered = true;
    return ReadFailed(result);
}

void COutputWorker::ExchangePassReads() {
    // The flags are set before the exchange, so a throwing exchange is not tried again on every
    // later read of the pass.
    mPassReadsExchanged = true;
    mPassFailureAnswered = false;
    try {
        mPassReadsResult = mPassReads.Exchange(*mFsuipc);
    } catch (const std::exception& error) {
        mHost.Log().Write(3, kCategory, "Error caught reading FSUIPC data: %s", error.what());
        // Every read of the pass fails; only a closed link moves the countdown.
        mPassReadsResult = fsuipc::FSUIPC_ERR_DATA;
    }
}

bool COutputWorker::ReadAlone(std::uint32_t offset, void* destination, std::size_t size) {
    try {
        const fsuipc::FSUIPCResult result =
            mFsuipc->ReadAndProcess(offset, static_cast<std::uint32_t>(size), destination);
        // True only on FSUIPC_ERR_OK; ReadFailed always returns false.
        return result == fsuipc::FSUIPC_ERR_OK || ReadFailed(result);
    } catch (const std::exception& error) {
        mHost.Log().Write(3, kCategory, "Error caught reading FSUIPC data: %s", error.what());
        // A thrown error fails the read without starting the reconnect countdown.
        return false;
    }
}

bool COutputWorker::ReadFailed(fsuipc::FSUIPCResult result) {
    // A failure starts the countdown only when none is running, so repeated failures do not
    // restart it.
    if (result == fsuipc::FSUIPC_ERR_NOTOPEN && mReconnect == -1) mReconnect = 0;
    return false;
}

int COutputWorker::ActivateOutput(const tracker::TreeItemData& port, bool state, const std::string* displayText,
                                  const std::string* compareText) {
    common::CLog& log = mHost.Log();
    bool valid = false;
    // The callback does not run when no tracker runs the module, and a null controller returns
    // early. Either case leaves valid false and gives -1.
    mHost.WithModuleController(port.szModuleSerialNumber, [&](device::CKestrovaController* controller) {
        if (controller == nullptr) return;
        valid = true;
        WriteOutput(*controller, port, state, displayText, compareText);
    });
    if (!valid) {
        log.Write(1, kCategory, "Kestrova controller is not valid yet\n");
        return -1;
    }
    return 0;
}

void COutputWorker::WriteOutput(device::CKestrovaController& controller, const tracker::TreeItemData& port, bool state,
                                const std::string* displayText, const std::string* compareText) {
    common::CLog& log = mHost.Log();
    try {
        // An exception thrown by a controller write is logged and swallowed here. A port bit's
        // result is not checked, and any other port type writes nothing.
        switch (port.nType) {
        case kPortLed:
        case kPortSwitchLed: {
            const int result = controller.SetLed(port.Property(tracker::kPropLedSegment), state, false);
            if (result != 0) {
                log.Write(1, kCategory,
                          "Error writting to controller during activate output operations.  Error %d\n", result);
            }
            break;
        }
        case kPortDataLine:
            controller.SetPortBit(port.Property(tracker::kPropDataLineMajor), port.Property(tracker::kPropDataLineMinor),
                                  state);
            break;
        case kPortSevenSegment: {
            ControllerDisplay display(controller);
            // A display port ignores `state`; the texts go to the display cache, which skips a
            // text the display already shows.
            mDisplays.Write(display, port, displayText, compareText);
            break;
        }
        default: break;
        }
    } catch (const std::exception& error) {
        log.Write(3, kCategory, "Caught an error while activating an output\n");
        log.Write(3, kCategory, "Cause: %.1024s\n", error.what());
    }
}

void COutputWorker::ApplyOutputState(const tracker::TreeItemData& port, bool on) {
    const std::uint32_t flags = port.dwFlags;
    // Inversion comes before the flash choice. For example, an inverted fast-flash port whose
    // condition is false gets on = true and joins mFastFlashList.
    if (flags & tracker::kFlagInverted) on = !on;
    // Slow wins when both flash bits are set; a port is kept in one list only,
    // so a changed flash option never leaves it blinking in the other.
    PortList* flashList = nullptr;
    PortList* otherList = nullptr;
    if (flags & tracker::kFlagFlashSlow) {
        flashList = &mSlowFlashList;
        otherList = &mFastFlashList;
    } else if (flags & tracker::kFlagFlashFast) {
        flashList = &mFastFlashList;
        otherList = &mSlowFlashList;
    }
    if (flashList == nullptr) {
        {
            std::lock_guard lock(mMutex);
            mSlowFlashList.erase(port.szConfigKey);
            mFastFlashList.erase(port.szConfigKey);
        }
        ActivateOutput(port, on);
        return;
    }
    // A flashing port that is on is only listed; the flash thread does the writes. Re-adding it
    // replaces the stored copy.
    if (on) {
        std::lock_guard lock(mMutex);
        otherList->erase(port.szConfigKey);
        (*flashList)[port.szConfigKey] = port;
        return;
    }
    // Turning a flashing port off removes it from its list and switches it off.
    RemoveFrom(*flashList, port, true);
}

bool COutputWorker::SleepUnless(std::chrono::milliseconds duration, const std::atomic<bool>& stop, bool stopValue) {
    std::unique_lock lock(mMutex);
    // wait_for returns true when the predicate holds, so this returns false once `stop` equals
    // `stopValue`. That includes the case where it already matches on entry, in which there is no
    // wait at all. A timeout returns true.
    return !mWake.wait_for(lock, duration, [&] { return stop.load() == stopValue; });
}

std::vector<tracker::TreeItemData> COutputWorker::Snapshot(const PortList& list) {
    // The ports are copied under the lock, so callers can write to the board without holding
    // mMutex.
    std::lock_guard lock(mMutex);
    std::vector<tracker::TreeItemData> ports;
    ports.reserve(list.size());
    for (const auto& [key, port] : list) ports.push_back(port);
    return ports;
}

bool COutputWorker::IsIdentified(const std::string& key) {
    std::lock_guard lock(mMutex);
    return mIdentifyList.count(key) != 0;
}

void COutputWorker::ReadThread() {
    while (mRunning) {
        if (mPaused) {
            SleepUnless(kPausedPoll, mRunning, false);
            continue;
        }
        ReadPass();
        // The sleep follows each pass, so the time between pass starts is the pass time plus
        // mReadInterval.
        SleepUnless(mReadInterval, mRunning, false);
    }
}

void COutputWorker::ReadPass() {
    // The ports of this pass, and every offset their conditions read, so
    // that all of them are taken together at the pass's first read.
    const std::vector<tracker::CItemMap::Item> items = mHost.Items().Items();
    std::vector<const tracker::TreeItemData*> ports;
    ports.reserve(items.size());
    // The batch is emptied before this pass's offsets are added, and marked as not yet exchanged.
    mPassReads.Clear();
    mPassReadsExchanged = false;
    const auto addRead = [this](std::uint32_t offset, std::uint32_t size) { mPassReads.Add(offset, size); };
    for (const tracker::CItemMap::Item& item : items) {
        const tracker::TreeItemData& port = *item;
        // Groups carry a port type too (an LED group is 4): only ports have an output.
        if (port.enumTreeItemType != tracker::kItemPort || !IsOutputPortType(port.nType)) continue;
        // Only an empty result skips the port. A module whose tracker has a null controller still
        // gets evaluated, and ActivateOutput then returns -1.
        if (!mHost.ModuleController(port.szModuleSerialNumber)) continue;  // module not ready
        ports.push_back(&port);
        mConditions->ForEachOffsetRead(port, addRead);
    }
    WritePorts(ports);
    // Reads outside a pass are taken on their own, never from a stale exchange.
    mPassReads.Clear();
    mPassReadsExchanged = false;
}

void COutputWorker::WritePorts(const std::vector<const tracker::TreeItemData*>& ports) {
    // Lets a long evaluation stop early when the worker is stopping.
    const auto keepGoing = [this] { return mRunning.load(); };
    for (const tracker::TreeItemData* item : ports) {
        if (!mRunning) return;
        const tracker::TreeItemData& port = *item;
        // The reconnect countdown moves once per port, before that port's reads.
        StepReconnect();
        OutputTexts texts;
        const bool on = mConditions->EvaluatePort(port, texts, keepGoing);
        if (!mRunning) return;  // a cut-short evaluation is not written
        // The identify thread owns an identified port's output until identify ends.
        if (IsIdentified(port.szConfigKey)) continue;
        // Display ports bypass inversion and flashing, and are written only when their conditions
        // come out on. When they come out off, the display keeps what it shows.
        if (port.nType != kPortSevenSegment) {
            ApplyOutputState(port, on);
        } else if (on) {
            ActivateOutput(port, false, &texts.display, &texts.compare);
        }
    }
}

void COutputWorker::StepReconnect() {
    // When the countdown reaches kReconnectAfter, Connect is tried once. The countdown returns to
    // -1 whether or not Connect succeeds, and a later "not open" read starts it again.
    if (mFsuipcDisabled || mReconnect == -1) return;
    common::CLog& log = mHost.Log();
    log.Write(0, kCategory, "reconnect triggered");
    if (mReconnect != kReconnectAfter) {
        log.Write(0, kCategory, "Incrementing reconnect");
        ++mReconnect;
        return;
    }
    log.Write(0, kCategory, "reconnect is 5");
    log.Write(0, kCategory, "reconnecting fsuipc");
    if (Connect()) {
        log.Write(0, kCategory, "Connected");
        mHost.Status().PostStatusText(common::kStatusInfo, kReconnectedText);
        // The rest of this pass reads afresh over the new link.
        mPassReadsExchanged = false;
    }
    log.Write(0, kCategory, "Setting reconnect to -1");
    mReconnect = -1;
}

void COutputWorker::FlashThread(PortList COutputWorker::*list, std::chrono::milliseconds interval) {
    while (mRunning) {
        if (mPaused) {
            SleepUnless(kPausedPoll, mRunning, false);
            continue;
        }
        // One copy serves both halves, so every port switched on here is
        // switched off again even when the read thread dropped it meanwhile.
        std::vector<tracker::TreeItemData> ports = Snapshot(this->*list);
        std::erase_if(ports, [this](const tracker::TreeItemData& port) { return IsIdentified(port.szConfigKey); });
        for (const auto& port : ports) ActivateOutput(port, true);
        // If the worker stops during the on half, the ports are still switched off before the loop
        // exits.
        const bool stopped = !SleepUnless(interval, mRunning, false);
        for (const auto& port : ports) ActivateOutput(port, false);
        if (stopped) break;
        // The result of this off-half sleep is ignored; the loop condition sees a stop.
        SleepUnless(interval, mRunning, false);
    }
}

void COutputWorker::IdentifyThread() {
    const std::string pattern = kIdentifyPattern;
    const std::string blank;
    bool phaseOn = true;
    // While paused, the phases keep alternating but nothing is written.
    while (!mIdentifyWake) {
        if (!mPaused) {
            // Held across the whole phase, so RemoveIdentify's switch-off comes either before this
            // phase's writes or after them.
            std::lock_guard writes(mIdentifyWriteMutex);
            for (const auto& port : Snapshot(mIdentifyList)) {
                if (port.nType == kPortSevenSegment) {
                    // With no compare text, the blank-value test never blanks the pattern. Because
                    // the cache skips repeated texts, each display is written only when the phase
                    // changes.
                    ActivateOutput(port, false, phaseOn ? &pattern : &blank, nullptr);
                } else {
                    ActivateOutput(port, phaseOn);
                }
            }
        }
        // The on phase sleeps an extra kIdentifyOnExtra. A false result means mIdentifyWake became
        // true, which ends the thread.
        if (phaseOn && !SleepUnless(kIdentifyOnExtra, mIdentifyWake, true)) break;
        phaseOn = !phaseOn;
        if (!SleepUnless(kIdentifyWait, mIdentifyWake, true)) break;
    }
}

}  // namespace output
