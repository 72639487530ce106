/*
 * Stores reports in a fixed circle of slots that are allocated on first use: Push writes at mFirst
 * + mCount and Pop reads at mFirst.
 */
#include "device/ReportRing.h"

#include <algorithm>
#include <new>

namespace device {

bool ReportRing::Push(const std::uint8_t* report, std::size_t length) {
    const std::size_t index = (mFirst + mCount) % kSlots;
    auto& slot = mSlots[index];
    if (!slot) {
        slot.reset(new (std::nothrow) Slot);
        if (!slot) return false;
    }
    slot->fill(0);
    std::copy_n(report, std::min(length, kSlotBytes), slot->begin());
    // When the ring is full, (mFirst + 128) % 128 equals mFirst, so the write landed on the oldest
    // report and advancing mFirst drops it.
    if (mCount == kSlots) {
        mFirst = (mFirst + 1) % kSlots;  // the new report took the oldest one's slot
    } else {
        ++mCount;
    }
    return true;
}

bool ReportRing::Pop(Slot& out) {
    if (mCount == 0) return false;
    out = *mSlots[mFirst];
    mFirst = (mFirst + 1) % kSlots;
    if (--mCount == 0) mFirst = 0;
    return true;
}

void ReportRing::Clear() {
    mFirst = 0;
    mCount = 0;
}

}  // namespace device
