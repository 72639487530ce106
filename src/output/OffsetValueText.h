#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace output {

// The two texts of an offset's value: the decimal text that conditions
// compare and displays show, and the hexadecimal text that "#H" stands for.
struct OffsetValueText {
    std::string value;
    std::string hex = "0";
};

// Formats the raw little-endian bytes of an offset by its type code.
// False, with the value text left empty, for Unknown, for codes outside
// 1..7 and when `bytes` does not hold exactly the type's size.
bool FormatOffsetValue(std::int32_t type, std::span<const std::uint8_t> bytes, OffsetValueText& text);

// The shortest plain decimal text that reads back as exactly `value`
// (1.5 gives "1.5", 2.0 gives "2", 1e20 gives all its digits), never in
// exponent form, so its leading integer is the value's integer part.
std::string Float64Text(double value);

// The value truncated toward zero to 32 bits (the low 32 bits of the
// integer part); 0 for NaN, infinities and values beyond 64 bits.
std::uint32_t Float64Truncated(double value);

}  // namespace output
