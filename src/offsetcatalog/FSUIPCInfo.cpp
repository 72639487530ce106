/*
 * The map is keyed by the count at insertion, and only Add inserts, so keys run from 0 to
 * CountItems() - 1 without gaps.
 */
#include "offsetcatalog/FSUIPCInfo.h"

void CFSUIPCInfo::Add(const FSUIPCData& data) {
    const auto index = static_cast<unsigned>(mItems.size());
    mItems[index] = data;
}

FSUIPCData CFSUIPCInfo::Get(unsigned index) const {
    auto it = mItems.find(index);
    return it == mItems.end() ? FSUIPCData {} : it->second;
}

unsigned CFSUIPCInfo::CountItems() const { return static_cast<unsigned>(mItems.size()); }
