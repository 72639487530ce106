#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace avionics {

// A hexadecimal offset ("66C0", "0x66c0"): 1 to 8 digits, optional "0x".
std::optional<std::uint32_t> ParseHexOffset(std::string_view text);

// The FSUIPC type name matching `text` ignoring case ("word" -> "Word");
// "Unknown" for anything else.
std::string CanonicalTypeName(std::string_view text);

// The offset type code of an FSUIPC type name: 1 "Byte" ... 7 "Float64", 0 otherwise.
int OffsetTypeCode(std::string_view typeName);

// Surrounding blanks (spaces and tabs) removed.
std::string_view TrimBlanks(std::string_view text);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace avionics
