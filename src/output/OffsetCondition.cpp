/*
 * Reads an offset through CValueReader, using the action's type and expression. A 7-segment port
 * keeps the texts that were read. For other ports the answer comes from the moving history, or
 * from IsValueOn applied to the leading integer of the calculated text.
 */
#include "output/OffsetCondition.h"

#include "output/LeadingInteger.h"
#include "output/MovingHistory.h"
#include "output/OutputKind.h"
#include "output/OutputPortType.h"
#include "fsuipc/OffsetType.h"
#include "output/ValueReader.h"
#include "tracker/ActionRecord.h"
#include "tracker/TreeItemData.h"

namespace output {

COffsetCondition::COffsetCondition(CValueReader& reader, CMovingHistory& history)
    : mReader(reader), mHistory(history) {}

bool COffsetCondition::ReadOf(const tracker::ActionRecord& action, std::uint32_t& offset, std::uint32_t& size) {
    // Offset 0 means the action reads nothing; Evaluate then answers 0 without a read.
    if (action.nOffset == 0) return false;
    offset = static_cast<std::uint32_t>(action.nOffset);
    // The size 0 that an unknown type gives makes this report no read, so ForEachOffsetRead skips
    // it.
    size = fsuipc::OffsetTypeSize(static_cast<std::uint32_t>(action.nOffsetType));
    return size != 0;
}

int COffsetCondition::Evaluate(const tracker::TreeItemData& port, const tracker::ActionRecord& action,
                               OutputTexts& texts) {
    if (action.nOffset == 0) return 0;
    const auto offset = static_cast<std::uint32_t>(action.nOffset);
    ValueRead read;
    // A failed read answers -1 before any text or history changes.
    if (!mReader.Read(offset, action.nOffsetType, action.strCalculate, read)) return -1;

    if (port.nType == kPortSevenSegment) {
        // The first condition that yields a value decides what the display shows.
        if (texts.display.empty()) texts.display = read.calculated;
        // Each slot is filled on its own, so a later condition can fill a slot that an earlier one
        // left empty.
        if (texts.compare.empty()) texts.compare = read.value;
        return 1;
    }

    const OutputKind kind = OutputKindFromKey(action.strOffsetOperation);
    // The history is only updated for a moving condition, so other kinds do not disturb it.
    if (kind == OutputKind::ValueMoving) return mHistory.IsMoving(offset, read.calculated) ? 1 : 0;
    // For example, "12.7" gives 12, so the fraction is dropped before the comparison.
    const std::int32_t v = LeadingInteger(read.calculated);
    return IsValueOn(kind, v, action.nMin, action.nMax, action.nData) ? 1 : 0;
}

}  // namespace output
