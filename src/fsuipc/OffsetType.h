#pragma once

#include <cstdint>
#include <string_view>

namespace fsuipc {

// How the bytes at a simulator offset are read and written (the "offsettype"
// of FSUIPC actions). Multi-byte values are little-endian.
enum OffsetType : std::uint32_t {
    OffsetUnknown = 0,
    OffsetByte = 1,
    OffsetWord = 2,
    OffsetLongWord = 3,
    OffsetShortInt = 4,
    OffsetSmallInt = 5,
    OffsetLongInt = 6,
    OffsetFloat64 = 7,
};

constexpr std::uint32_t kOffsetTypeCount = 8;

// Bytes read or written for the type; 0 for Unknown and codes above 7.
std::uint32_t OffsetTypeSize(std::uint32_t type);
// "Byte", "Word", ...; "Unknown" for codes above 7.
const char* OffsetTypeShortName(std::uint32_t type);
// "Byte / U8", ...: the text of selection lists, whose position is the code.
const char* OffsetTypeListText(std::uint32_t type);
// The code of a short name (exact spelling); 0 for an unknown name.
std::uint32_t OffsetTypeFromName(std::string_view name);
// Types 4, 5 and 6.
bool OffsetTypeIsSigned(std::uint32_t type);

}  // namespace fsuipc
