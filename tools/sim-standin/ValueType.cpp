/*
 * Converts between the text that get and set take and the little-endian bytes stored at an offset.
 * A fixed table of seven types gives each name a size, a signedness and a float flag.
 * FindValueType looks a name up in it case-insensitively. ParseLocation joins offset parsing, type
 * lookup and a bounds check. ParseValue and FormatValue turn text into bytes and back.
 */
#include "ValueType.h"

#include "SimState.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace simstandin {

namespace {

// Sizes must stay at most 8: ParseValue shifts by size*8 and FormatValue sign-extends by 64 minus
// size*8. Only Float64 is read as a double.
constexpr std::array<ValueType, 7> kTypes = {{
    {"Byte", 1, false, false},
    {"Word", 2, false, false},
    {"LongWord", 4, false, false},
    {"ShortInt", 1, true, false},
    {"SmallInt", 2, true, false},
    {"LongInt", 4, true, false},
    {"Float64", 8, true, true},
}};

// Takes an optional sign, then decimal or 0x-prefixed hex. The magnitude is capped at 2^32 so
// negation cannot overflow and callers can range-check in long long; for example "-0x80" gives
// -128.
bool ParseInteger(std::string_view text, long long* out) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size > 2 test keeps a bare "0x" from being stripped to nothing; it then fails, because
    // from_chars stops at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Rejects trailing characters such as "12a" and a second sign, since from_chars on an unsigned
    // type takes neither.
    if (ec != std::errc() || end != text.data() + text.size() || magnitude > (1ULL << 32)) return false;
    *out = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

}  // namespace

const ValueType* FindValueType(std::string_view name) {
    for (const auto& type : kTypes) {
        // Comparing lengths first makes strncasecmp match whole names only, so "byt" does not find
        // Byte while "WORD" finds Word.
        if (name.size() == std::strlen(type.name) && ::strncasecmp(name.data(), type.name, name.size()) == 0) {
            return &type;
        }
    }
    return nullptr;
}

bool ParseLocation(std::string_view offsetText, std::string_view typeText, std::uint32_t* offset,
                   const ValueType** type, std::string* error) {
    if (!ParseOffset(offsetText, offset, error)) return false;
    *type = FindValueType(typeText);
    if (!*type) {
        *error = "unknown type '" + std::string(typeText) + "' (one of " + ValueTypeNames() + ")";
        return false;
    }
    // The offset is at most 0xFFFF and the size at most 8, so the sum cannot wrap; 0xFFFE with
    // LongWord gives 65538 and is refused.
    if (*offset + (*type)->size > SimState::kOffsetSpace) {
        *error = "offset and size reach past 0xFFFF";
        return false;
    }
    return true;
}

std::string ValueTypeNames() {
    std::string names;
    for (const auto& type : kTypes) {
        if (!names.empty()) names += ", ";
        names += type.name;
    }
    return names;
}

bool ParseOffset(std::string_view text, std::uint32_t* offset, std::string* error) {
    std::string_view digits = text;
    // The prefix is optional but the digits are always hex, so "10" means 0x10; "0x" alone is not
    // stripped and fails on the 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFF) {
        *error = "offset must be a hexadecimal number from 0x0000 to 0xFFFF, not '" + std::string(text) + "'";
        return false;
    }
    *offset = value;
    return true;
}

bool ParseValue(const ValueType& type, std::string_view text, std::uint8_t* out, std::string* error) {
    if (type.isFloat) {
        double value = 0;
        // Uses from_chars general format, which accepts no leading plus sign and no 0x prefix.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
            *error = "value must be a number, not '" + std::string(text) + "'";
            return false;
        }
        // The double's own bytes are copied, so they are stored in host byte order.
        std::memcpy(out, &value, sizeof value);
        return true;
    }
    long long value = 0;
    const int bits = static_cast<int>(type.size * 8);
    // For SmallInt bits is 16, giving -32768 to 32767, and Word gives 0 to 65535. LongWord reaches
    // 4294967295, which is why ParseInteger allows magnitudes up to 2^32.
    const long long low = type.isSigned ? -(1LL << (bits - 1)) : 0;
    const long long high = type.isSigned ? (1LL << (bits - 1)) - 1 : (1LL << bits) - 1;
    if (!ParseInteger(text, &value) || value < low || value > high) {
        *error = "value for " + std::string(type.name) + " must be a whole number from " + std::to_string(low) +
                 " to " + std::to_string(high) + ", not '" + std::string(text) + "'";
        return false;
    }
    // A negative value becomes its two's-complement pattern, so -1 as SmallInt writes FF FF.
    const auto raw = static_cast<std::uint64_t>(value);
    for (std::uint32_t i = 0; i < type.size; ++i) out[i] = static_cast<std::uint8_t>(raw >> (8 * i));
    return true;
}

std::string FormatValue(const ValueType& type, const std::uint8_t* bytes) {
    if (type.isFloat) {
        double value;
        std::memcpy(&value, bytes, sizeof value);
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    }
    std::uint64_t raw = 0;
    // Bytes are assembled low byte first, the order ParseValue wrote them in.
    for (std::uint32_t i = 0; i < type.size; ++i) raw |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    if (!type.isSigned) return std::to_string(raw);
    // Moves the value's top bit into bit 63 and shifts back arithmetically to sign-extend. For FF
    // FF as SmallInt the shift is 48 and the result is -1.
    const int shift = static_cast<int>(64 - type.size * 8);
    const auto value = static_cast<std::int64_t>(raw << shift) >> shift;
    return std::to_string(value);
}

}  // namespace simstandin
