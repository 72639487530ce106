/*
 * Answers every offset-type lookup from one table indexed by type code, holding each type's short
 * name, list text and byte width. Any code past the table falls back to row 0, the Unknown entry.
 */
#include "OffsetType.h"

#include <array>

namespace fsuipc {

namespace {

struct OffsetTypeInfo {
    const char* shortName;
    const char* listText;
    std::uint32_t size;
};

// Row order must match the OffsetType codes, because every lookup indexes the table by code.
constexpr std::array<OffsetTypeInfo, kOffsetTypeCount> kTypes = {{
    {"Unknown", "Unknown", 0},
    {"Byte", "Byte / U8", 1},
    {"Word", "Word / U16", 2},
    {"LongWord", "LongWord / U32", 4},
    {"ShortInt", "ShortInt / S8", 1},
    {"SmallInt", "SmallInt / S16", 2},
    {"LongInt", "LongInt / S32", 4},
    {"Float64", "Float64 / S64", 8},
}};

// A code of 8 or more reads row 0, so callers get size 0 and the name "Unknown" instead of an
// index past the array.
const OffsetTypeInfo& Info(std::uint32_t type) { return kTypes[type < kTypes.size() ? type : 0]; }

}  // namespace

std::uint32_t OffsetTypeSize(std::uint32_t type) { return Info(type).size; }
const char* OffsetTypeShortName(std::uint32_t type) { return Info(type).shortName; }
const char* OffsetTypeListText(std::uint32_t type) { return Info(type).listText; }

// The scan is linear with exact comparison, and "Unknown" itself maps to 0 just like an unmatched
// name.
std::uint32_t OffsetTypeFromName(std::string_view name) {
    for (std::uint32_t code = 0; code < kTypes.size(); ++code) {
        if (name == kTypes[code].shortName) return code;
    }
    return OffsetUnknown;
}

bool OffsetTypeIsSigned(std::uint32_t type) {
    return type == OffsetShortInt || type == OffsetSmallInt || type == OffsetLongInt;
}

}  // namespace fsuipc
