/*
 * Reads the leading decimal integer in the manner of the C library, but clamps the result to 32
 * bits instead of reporting an error. The magnitude is kept in 64 bits so it cannot overflow.
 */
#include "output/LeadingInteger.h"

#include <limits>

namespace output {

std::int32_t LeadingInteger(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';

    // The limit is 2^31 so that "-2147483648" fits exactly. "9999999999" saturates at 2^31 and is
    // then clamped to INT32_MAX.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > kLimit) magnitude = kLimit;  // saturate; later digits cannot bring it back
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace output
