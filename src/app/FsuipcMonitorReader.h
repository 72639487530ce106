#pragma once

#include "MonitorRows.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace common {
class IStatusSink;
}
namespace fsuipc {
class CKestrovaFSUIPC;
}
namespace tracker {
class CItemMap;
}

namespace app {

// The FSUIPC Offset Monitor's reads, on a thread of their own with a link
// of their own: a simulator that stalls holds this thread for its
// time-outs, never the window. Each pass collects the rows of the
// configuration, reads every offset and hands the rows to `deliver` (on
// this thread); the next pass starts an interval after the rows were taken.
class CFsuipcMonitorReader {
public:
    using Deliver = std::function<void(std::vector<MonitorRow>)>;

    CFsuipcMonitorReader(const tracker::CItemMap& items, common::IStatusSink& status, Deliver deliver);
    // Waits for a pass under way (a stalled simulator: up to its time-outs).
    ~CFsuipcMonitorReader();
    CFsuipcMonitorReader(const CFsuipcMonitorReader&) = delete;
    CFsuipcMonitorReader& operator=(const CFsuipcMonitorReader&) = delete;

    // Starts a pass at once, then one every `intervalMs`.
    void Resume(int intervalMs);
    // No pass starts until Resume; a pass under way finishes.
    void Pause();
    // The rows of the last delivery have been shown: the interval to the next pass starts.
    void Delivered();

    static constexpr const char* kNotOpened =
        "FSUIPC is not opened.  Please check connections and your configuration.";

private:
    void Run();
    std::vector<MonitorRow> Pass();
    // Opens the link when it is closed; false (the error posted once) when it cannot.
    bool EnsureOpen();
    // The row's value text; empty when the read gave none.
    std::string ReadValue(const MonitorRow& row);

    const tracker::CItemMap& mItems;
    common::IStatusSink& mStatus;
    Deliver mDeliver;

    std::mutex mMutex;  // guards the flags below
    std::condition_variable mWake;
    bool mStop = false;
    bool mActive = false;
    bool mPassNow = false;   // Resume asked for a pass without waiting
    bool mAwaiting = false;  // rows delivered, not yet taken
    int mIntervalMs = 100;

    // The reading thread's own.
    std::unique_ptr<fsuipc::CKestrovaFSUIPC> mLink;
    bool mOpenErrorPosted = false;
    bool mNotOpenedPosted = false;
    bool mLinkLost = false;
    std::set<std::uint32_t> mUnknownTypePosted;

    std::thread mThread;  // last: starts when everything above exists
};

// The monitor's text of a value read as `type` (1.5 as Float64 is "1.500000"),
// after the conversion when it is neither empty nor "#". False for an
// unknown type or bytes of the wrong size.
bool MonitorValueText(std::int32_t type, const std::vector<std::uint8_t>& bytes, const std::string& conversion,
                      std::string& text);

}  // namespace app
