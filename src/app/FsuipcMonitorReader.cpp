/*
 * Reads the offset monitor's values on a worker thread. Resume, Pause and Delivered set flags
 * under a mutex and wake the thread. Run waits on those flags and, when active, runs a pass either
 * at once or an interval after the previous rows were taken. A pass opens the link if needed and
 * reads and formats each row's offset through MonitorValueText. Open and not-opened errors are
 * posted once until a read succeeds, and unknown types once per offset.
 */
#include "FsuipcMonitorReader.h"

#include "common/StatusSink.h"
#include "expr/ExpressionEvaluator.h"
#include "fsuipc/KestrovaFSUIPC.h"
#include "fsuipc/OffsetType.h"
#include "output/OffsetValueText.h"
#include "output/ValueReader.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace app {

bool MonitorValueText(std::int32_t type, const std::vector<std::uint8_t>& bytes, const std::string& conversion,
                      std::string& text) {
    output::OffsetValueText read;
    if (!output::FormatOffsetValue(type, bytes, read)) return false;
    // Float64 is rewritten with %f for fixed notation; 400 chars hold even the largest double
    // printed that way.
    if (type == fsuipc::OffsetFloat64) {
        double value = 0;
        std::memcpy(&value, bytes.data(), sizeof value);
        char fixed[400];
        std::snprintf(fixed, sizeof fixed, "%f", value);
        read.value = fixed;
    }
    text = read.value;
    if (conversion.empty() || conversion == "#") return true;
    try {
        expr::ExpressionEvaluator evaluator;
        text = expr::ExpressionEvaluator::FormatResult(
            evaluator.Evaluate(output::CValueReader::SubstituteValue(conversion, read.hex, read.value)));
    } catch (const expr::ExpressionError& error) {
        text = error.what();
    }
    return true;
}

CFsuipcMonitorReader::CFsuipcMonitorReader(const tracker::CItemMap& items, common::IStatusSink& status,
                                           Deliver deliver)
    : mItems(items), mStatus(status), mDeliver(std::move(deliver)), mThread([this] { Run(); }) {}

CFsuipcMonitorReader::~CFsuipcMonitorReader() {
    {
        // Set under the lock so Run cannot miss the stop between its predicate check and its wait.
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
}

void CFsuipcMonitorReader::Resume(int intervalMs) {
    {
        std::lock_guard lock(mMutex);
        mActive = true;
        mPassNow = true;
        // An interval of zero or less is clamped to 1 ms.
        mIntervalMs = intervalMs > 0 ? intervalMs : 1;
    }
    mWake.notify_all();
}

void CFsuipcMonitorReader::Pause() {
    // No notify here: a thread waiting on the interval sees mActive false when it next wakes, and
    // a pass under way finishes.
    std::lock_guard lock(mMutex);
    mActive = false;
}

void CFsuipcMonitorReader::Delivered() {
    {
        std::lock_guard lock(mMutex);
        mAwaiting = false;
    }
    mWake.notify_all();
}

void CFsuipcMonitorReader::Run() {
    std::unique_lock lock(mMutex);
    while (!mStop) {
        // A pass when active and the last rows were taken, at once after
        // Resume or after the interval.
        if (!mActive || (mAwaiting && !mPassNow)) {
            mWake.wait(lock, [this] { return mStop || (mActive && (!mAwaiting || mPassNow)); });
            continue;
        }
        if (!mPassNow) {
            const auto interval = std::chrono::milliseconds(mIntervalMs);
            // True means stopped, resumed or paused before the interval ended, and the loop
            // re-evaluates; a time-out falls through to a pass.
            if (mWake.wait_for(lock, interval, [this] { return mStop || mPassNow || !mActive; })) continue;
        }
        mPassNow = false;
        mAwaiting = true;
        // The lock is released for the reads and the delivery, so Resume, Pause, Delivered and the
        // destructor are not held up by a slow simulator.
        lock.unlock();
        std::vector<MonitorRow> rows = Pass();
        mDeliver(std::move(rows));
        lock.lock();
    }
}

std::vector<MonitorRow> CFsuipcMonitorReader::Pass() {
    std::vector<MonitorRow> rows = CollectMonitorRows(mItems);
    // With no rows, or no link, the rows are delivered with the values they were collected with.
    if (rows.empty() || !EnsureOpen()) return rows;
    // One round trip per offset; a read of many offsets in one batch would replace this loop.
    mLinkLost = false;
    for (MonitorRow& row : rows) {
        row.value = ReadValue(row);
        if (mLinkLost) break;  // a time-out closed the link: the rest wait for the next pass
    }
    return rows;
}

bool CFsuipcMonitorReader::EnsureOpen() {
    if (mLink && mLink->IsOpen()) return true;
    if (!mLink) {
        // The first call constructs the link; later calls reopen the existing one.
        mLink = std::make_unique<fsuipc::CKestrovaFSUIPC>(0);
    } else {
        mLink->Open();
    }
    if (mLink->IsOpen() && mLink->LastResult() == fsuipc::FSUIPC_ERR_OK) return true;
    if (!mOpenErrorPosted) mStatus.PostStatusText(common::kStatusError, mLink->ResultText());
    mOpenErrorPosted = true;
    return false;
}

std::string CFsuipcMonitorReader::ReadValue(const MonitorRow& row) {
    const std::uint32_t size = fsuipc::OffsetTypeSize(static_cast<std::uint32_t>(row.type));
    if (size == 0) {
        // Said once per offset: the list refreshes many times a second.
        if (mUnknownTypePosted.insert(row.offset).second) {
            mStatus.PostStatusText(common::kStatusError, output::CValueReader::UnknownTypeMessage(row.offset));
        }
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    const fsuipc::FSUIPCResult result = mLink->ReadAndProcess(row.offset, size, bytes.data());
    if (result == fsuipc::FSUIPC_ERR_NOTOPEN) {
        if (!mNotOpenedPosted) mStatus.PostStatusText(common::kStatusError, kNotOpened);
        mNotOpenedPosted = true;
        mLinkLost = true;
        return {};
    }
    // No simulator and time-outs give an empty value without a message.
    if (result == fsuipc::FSUIPC_ERR_NOFS || result == fsuipc::FSUIPC_ERR_TIMEOUT) return {};
    // A good read resets both flags, so a later loss of the link is reported again.
    mNotOpenedPosted = false;
    mOpenErrorPosted = false;
    std::string text;
    // A false result leaves `text` empty.
    MonitorValueText(row.type, bytes, row.conversion, text);
    return text;
}

}  // namespace app
