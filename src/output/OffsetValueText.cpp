/*
 * Turns the raw little-endian bytes of an offset into a decimal value text and a hexadecimal text,
 * using the type code. Integer types go through a 32-bit raw value and are sign-extended where the
 * type is signed. Float64 goes through 64 bits into a double and is written in plain notation.
 */
#include "output/OffsetValueText.h"

#include "fsuipc/OffsetType.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace output {

namespace {

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    // Builds the value from the last byte down; for example, bytes 34 12 give 0x1234, which is
    // 4660.
    for (std::size_t i = bytes.size(); i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    // Lower-case hex digits with no prefix; 16 chars is plenty for 8 digits.
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

std::string Float64Text(double value) {
    // Enough for every double in plain notation: 309 integer digits, or
    // "0." and 1074 decimals for the smallest subnormal, with a sign.
    char text[1100];
    // Fixed format with no precision gives the shortest text that reads back as the same value.
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc()) return {};
    return std::string(text, end);
}

std::uint32_t Float64Truncated(double value) {
    if (!std::isfinite(value)) return 0;
    const double whole = std::trunc(value);
    // Bounded at ±2^63 because converting an out-of-range double to int64 is undefined. The cast
    // to uint32 then keeps the low 32 bits, so -1.7 gives -1, which becomes ffffffff.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(whole));
}

bool FormatOffsetValue(std::int32_t type, std::span<const std::uint8_t> bytes, OffsetValueText& text) {
    // Resetting first means a failure leaves the value text empty and the hex text "0".
    text = OffsetValueText{};
    const std::size_t size = fsuipc::OffsetTypeSize(static_cast<std::uint32_t>(type));
    if (size == 0 || bytes.size() != size) return false;

    // Only types of 4 bytes or fewer use raw; Float64 builds its own 64-bit value below.
    const std::uint32_t raw = size <= 4 ? LittleEndian(bytes) : 0;
    switch (type) {
    case fsuipc::OffsetByte:
    case fsuipc::OffsetWord:
        text.value = std::to_string(raw);
        text.hex = Hex(raw);
        break;
    case fsuipc::OffsetLongWord:  // read as signed: values from 2^31 up are negative
    case fsuipc::OffsetLongInt:
        // For example, the bytes FF FF FF FF give "-1" with hex "ffffffff".
        text.value = std::to_string(static_cast<std::int32_t>(raw));
        text.hex = Hex(raw);
        break;
    case fsuipc::OffsetShortInt: {
        // Sign-extends the low byte: 0xFF gives -1, and its hex is "ffffffff".
        const std::int32_t value = static_cast<std::int8_t>(raw);
        text.value = std::to_string(value);
        text.hex = Hex(static_cast<std::uint32_t>(value));
        break;
    }
    case fsuipc::OffsetSmallInt: {
        const std::int32_t value = static_cast<std::int16_t>(raw);
        text.value = std::to_string(value);
        text.hex = Hex(static_cast<std::uint32_t>(value));
        break;
    }
    case fsuipc::OffsetFloat64: {
        std::uint64_t bits = 0;
        for (std::size_t i = size; i > 0; --i) bits = (bits << 8) | bytes[i - 1];
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        text.value = Float64Text(value);
        text.hex = Hex(Float64Truncated(value));
        break;
    }
    default: return false;
    }
    // Integer texts are never empty, so only a failed Float64Text gives false here.
    return !text.value.empty();
}

}  // namespace output
