#pragma once

#include <cstddef>
#include <cstdint>

namespace output {

// The `offsettype` codes of offset actions, with the same names and numbers
// as the FSUIPC client's OffsetType, so either can stand for the other.
enum OffsetType : std::int32_t {
    OffsetUnknown = 0,
    OffsetByte = 1,
    OffsetWord = 2,
    OffsetLongWord = 3,
    OffsetShortInt = 4,
    OffsetSmallInt = 5,
    OffsetLongInt = 6,
    OffsetFloat64 = 7,
};

// Bytes read for the type; 0 for Unknown and for codes outside 1..7.
constexpr std::size_t OffsetTypeSize(std::int32_t type) {
    switch (type) {
    case OffsetByte:
    case OffsetShortInt: return 1;
    case OffsetWord:
    case OffsetSmallInt: return 2;
    case OffsetLongWord:
    case OffsetLongInt: return 4;
    case OffsetFloat64: return 8;
    default: return 0;
    }
}

}  // namespace output
