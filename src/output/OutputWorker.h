#pragma once

#include "fsuipc/FSUIPC.h"
#include "output/OffsetReader.h"
#include "output/OutputConditions.h"
#include "output/SevenSegmentOutput.h"
#include "tracker/PortExchangePause.h"
#include "tracker/TreeItemData.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace device {
class CKestrovaController;
}
namespace fsuipc {
class CKestrovaFSUIPC;
}

namespace output {

class IOutputWorkerHost;

// Drives every board output from its data sources: a read thread polls all
// output ports at the read interval, two flash threads blink the ports that
// flash, and an identify thread blinks the ports the user asked to identify.
// Owns its own FSUIPC link, used only by the read thread once constructed.
class COutputWorker : public IOffsetReader, public tracker::IPortExchangePause {
public:
    // Reads the settings, connects to FSUIPC unless it is disabled and starts
    // the read, slow flash, fast flash and identify threads.
    explicit COutputWorker(IOutputWorkerHost& host);
    // Stops and joins every thread; returns within one read interval plus
    // one FSUIPC time-out.
    virtual ~COutputWorker();
    COutputWorker(const COutputWorker&) = delete;
    COutputWorker& operator=(const COutputWorker&) = delete;

    // While paused the read and flash threads only sleep (a module import).
    void SetPaused(bool paused) override;
    bool IsPaused() const { return mPaused.load(); }

    // Identify blinks the port (LEDs, port bits) or shows the test pattern
    // (7-segment displays) until it is removed.
    void AddIdentify(const tracker::TreeItemData& port);
    void RemoveIdentify(const tracker::TreeItemData& port, bool switchOff);
    // For when the user clears a port's flash option: the port stops flashing.
    void RemoveFlashing(const tracker::TreeItemData& port, bool switchOff);

    // Every "valuemoving" condition counts as moving at its next evaluation.
    void ForgetMovingHistory();
    // Forgets what each display shows, so each is written afresh (after the
    // LED test switched everything off behind our back).
    void ForgetDisplayTexts();
    // The module's board went away: its ports leave the flash and identify
    // lists, and no display is taken to show what it showed before.
    void ForgetModule(const std::string& serial);

    // The link, for the conditions (read thread only after construction).
    bool Connect();
    // 0 when a link object exists (open or not), else -1.
    int EnsureLink();
    // During a read pass the offsets its ports need come from one exchange
    // taken at the pass's first read; any other offset is read on its own.
    bool ReadOffset(std::uint32_t offset, void* destination, std::size_t size) override;

    // Writes one output: a LED, a port bit or a display text. 0, or -1 when
    // the port has no controller.
    int ActivateOutput(const tracker::TreeItemData& port, bool state, const std::string* displayText = nullptr,
                       const std::string* compareText = nullptr);
    // Applies the port's inversion and flash options, then writes or flashes.
    void ApplyOutputState(const tracker::TreeItemData& port, bool on);

    // One pass over every output port: what the read thread does between
    // its sleeps. Only while paused may another thread run it (measuring):
    // the FSUIPC link is not shared.
    void ReadPass();

    // The text every identified display shows in the on phase.
    static constexpr const char* kIdentifyPattern = "8.8.8.8.8.8.";
    // The shortest pause between two read passes, whatever the setting says:
    // a pass right after a pass would keep a core busy for nothing.
    static constexpr std::chrono::milliseconds kMinReadInterval {10};

private:
    using PortList = std::map<std::string, tracker::TreeItemData>;  // tree key → copy of the port

    void ReadThread();
    // Evaluates and writes each port of a pass, in order.
    void WritePorts(const std::vector<const tracker::TreeItemData*>& ports);
    void StepReconnect();
    // Takes the reads of the current pass in as few exchanges as the link allows.
    void ExchangePassReads();
    // One read with its own exchange.
    bool ReadAlone(std::uint32_t offset, void* destination, std::size_t size);
    // A failed read's result: "link not open" starts the reconnect countdown.
    bool ReadFailed(fsuipc::FSUIPCResult result);
    void FlashThread(PortList COutputWorker::*list, std::chrono::milliseconds interval);
    void IdentifyThread();

    // Sleeps `duration`; false when the wait ended because `stop` became true.
    bool SleepUnless(std::chrono::milliseconds duration, const std::atomic<bool>& stop, bool stopValue);
    std::vector<tracker::TreeItemData> Snapshot(const PortList& list);
    bool IsIdentified(const std::string& key);
    void RemoveFrom(PortList& list, const tracker::TreeItemData& port, bool switchOff);
    // ActivateOutput's write, with the controller held for it.
    void WriteOutput(device::CKestrovaController& controller, const tracker::TreeItemData& port, bool state,
                     const std::string* displayText, const std::string* compareText);

    IOutputWorkerHost& mHost;
    int mReconnect = -1;  // reconnect countdown; read thread only
    std::unique_ptr<fsuipc::CKestrovaFSUIPC> mFsuipc;
    std::atomic<bool> mPaused{false};
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mIdentifyWake{false};
    bool mSimConnectDisabled = false;
    bool mFsuipcDisabled = false;
    std::chrono::milliseconds mReadInterval{500};
    bool mConnectionErrorShown = false;  // read thread only, after construction

    // Guards the three lists; held only for list operations, never across a
    // board write, an FSUIPC read or a sleep. Its condition wakes sleeping
    // threads when the worker stops.
    std::mutex mMutex;
    std::condition_variable mWake;
    PortList mIdentifyList;
    PortList mFastFlashList;
    PortList mSlowFlashList;
    // Keeps an identify phase's writes and an identify removal's switch-off
    // apart, so a removed port never stays lit by a phase that had copied it.
    std::mutex mIdentifyWriteMutex;

    // The current pass's reads (read thread only). A failed exchange answers
    // its first read with its own result, as that read alone would have been
    // answered, and every later read with what the link says now: "not open"
    // once the failure closed it, so the countdown runs as if each port had
    // read on its own.
    fsuipc::CFSUIPCReadBatch mPassReads;
    bool mPassReadsExchanged = false;
    bool mPassFailureAnswered = false;
    fsuipc::FSUIPCResult mPassReadsResult = fsuipc::FSUIPC_ERR_OK;

    CSevenSegmentOutput mDisplays;  // the display cache
    std::unique_ptr<COutputConditions> mConditions;

    std::thread mReadThread;
    std::thread mSlowFlashThread;
    std::thread mFastFlashThread;
    std::thread mIdentifyThread;
};

}  // namespace output
