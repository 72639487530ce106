#pragma once

// The expected records of the action page tests are built field group by
// field group; this is the offset group, the one most pages own.
#include "tracker/ActionRecord.h"

namespace apptest {

// Copies the offset fields (name, offset, operation, type, data, timing,
// range, bit, calculation) of `from` into `to`.
inline void CopyOffsetGroup(const tracker::ActionRecord& from, tracker::ActionRecord& to) {
    to.strOffsetName = from.strOffsetName;
    to.nOffset = from.nOffset;
    to.strOffsetOperation = from.strOffsetOperation;
    to.nOffsetType = from.nOffsetType;
    to.nData = from.nData;
    to.nSleep = from.nSleep;
    to.nMin = from.nMin;
    to.nMax = from.nMax;
    to.bBit = from.bBit;
    to.strCalculate = from.strCalculate;
}

}  // namespace apptest
