#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace simstandin {

// How `get` and `set` read and write the bytes at an offset.
struct ValueType {
    const char* name;
    std::uint32_t size;
    bool isSigned;
    bool isFloat;
};

// Byte, Word, LongWord, ShortInt, SmallInt, LongInt, Float64 (any case); null otherwise.
const ValueType* FindValueType(std::string_view name);
// The names, for messages: "Byte, Word, ...".
std::string ValueTypeNames();

// A hexadecimal offset ("0x0BC0" or "0BC0") below 65536.
bool ParseOffset(std::string_view text, std::uint32_t* offset, std::string* error);
// OFFSET and TYPE of get and set; false with a reason when either is bad or
// the value would reach past the offset space.
bool ParseLocation(std::string_view offsetText, std::string_view typeText, std::uint32_t* offset,
                   const ValueType** type, std::string* error);
// The little-endian bytes of `text` read as the type; false with a reason when
// it is not a number or does not fit.
bool ParseValue(const ValueType& type, std::string_view text, std::uint8_t* out, std::string* error);
// The value as one decimal number; a Float64 as the shortest text that reads back the same.
std::string FormatValue(const ValueType& type, const std::uint8_t* bytes);

}  // namespace simstandin
