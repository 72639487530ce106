/*
 * Tests the conversion of raw little-endian offset bytes into value and hexadecimal texts for each
 * offset type. The tests also cover how that conversion rejects unknown types and wrong byte
 * counts. Further tests check the exponent-free, round-trip float text, the truncation of doubles
 * into 32 bits, and the leading-integer parse that the comparisons use.
 */
#include "output/LeadingInteger.h"
#include "fsuipc/OffsetType.h"
#include "output/OffsetValueText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using output::FormatOffsetValue;
using output::OffsetValueText;

// Emits the double's bit pattern low byte first by shifting, so the bytes are little-endian
// whatever the test machine's byte order.
std::vector<std::uint8_t> DoubleBytes(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return bytes;
}

struct FormatCase {
    const char* name;
    std::int32_t type;
    std::vector<std::uint8_t> bytes;  // little-endian, as the simulator keeps them
    const char* value;
    const char* hex;
};

TEST(OffsetValueText, FormatsEachTypeFromLittleEndianBytes) {
    // Signed types give a hex text sign-extended to 32 bits: shortint 0xFF is -1 and "ffffffff",
    // smallint 0x8000 is "ffff8000". A float's hex is its truncated integer part: -2.75 truncates
    // to -2, "fffffffe", and 4294967298 keeps only its low 32 bits, 2.
    const FormatCase cases[] = {
        {"byte", fsuipc::OffsetByte, {0x08}, "8", "8"},
        {"byte high", fsuipc::OffsetByte, {0xFF}, "255", "ff"},
        {"word", fsuipc::OffsetWord, {0x34, 0x12}, "4660", "1234"},
        {"word high", fsuipc::OffsetWord, {0xFF, 0xFF}, "65535", "ffff"},
        {"longword all ones reads as -1", fsuipc::OffsetLongWord, {0xFF, 0xFF, 0xFF, 0xFF}, "-1", "ffffffff"},
        {"longword 2^31", fsuipc::OffsetLongWord, {0x00, 0x00, 0x00, 0x80}, "-2147483648", "80000000"},
        {"longword", fsuipc::OffsetLongWord, {0x78, 0x56, 0x34, 0x12}, "305419896", "12345678"},
        {"shortint -1", fsuipc::OffsetShortInt, {0xFF}, "-1", "ffffffff"},
        {"shortint 127", fsuipc::OffsetShortInt, {0x7F}, "127", "7f"},
        {"smallint -1", fsuipc::OffsetSmallInt, {0xFF, 0xFF}, "-1", "ffffffff"},
        {"smallint -32768", fsuipc::OffsetSmallInt, {0x00, 0x80}, "-32768", "ffff8000"},
        {"longint -2", fsuipc::OffsetLongInt, {0xFE, 0xFF, 0xFF, 0xFF}, "-2", "fffffffe"},
        {"float 1.5", fsuipc::OffsetFloat64, DoubleBytes(1.5), "1.5", "1"},
        {"float whole", fsuipc::OffsetFloat64, DoubleBytes(250.0), "250", "fa"},
        {"float negative", fsuipc::OffsetFloat64, DoubleBytes(-2.75), "-2.75", "fffffffe"},
        {"float tenth", fsuipc::OffsetFloat64, DoubleBytes(0.1), "0.1", "0"},
        {"float above 32 bits keeps the low bits", fsuipc::OffsetFloat64, DoubleBytes(4294967298.0), "4294967298",
         "2"},
        {"float huge, never exponent form", fsuipc::OffsetFloat64, DoubleBytes(1e20), "100000000000000000000", "0"},
    };
    for (const auto& c : cases) {
        OffsetValueText text;
        ASSERT_TRUE(FormatOffsetValue(c.type, c.bytes, text)) << c.name;
        EXPECT_EQ(text.value, c.value) << c.name;
        EXPECT_EQ(text.hex, c.hex) << c.name;
    }
}

// The byte count must equal the type's size exactly: one byte for a word, five for a longint and
// four for a float64 are all refused, as are the unknown type and 8 and -1.
TEST(OffsetValueText, RefusesUnknownTypesAndWrongSizes) {
    const struct {
        std::int32_t type;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {fsuipc::OffsetUnknown, {}},
        {8, {1}},
        {-1, {1}},
        {fsuipc::OffsetWord, {1}},
        {fsuipc::OffsetLongInt, {1, 2, 3, 4, 5}},
        {fsuipc::OffsetFloat64, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        OffsetValueText text;
        EXPECT_FALSE(FormatOffsetValue(c.type, c.bytes, text)) << c.type;
        // A refusal leaves the value text empty.
        EXPECT_TRUE(text.value.empty()) << c.type;
    }
}

TEST(OffsetValueText, Float64TextReadsBackTheSameValueWithoutExponent) {
    // Covers negative zero, the smallest subnormal, the largest double and a value with a long
    // binary tail; each text must parse back to the identical double.
    const double values[] = {1.5,    -0.0,   123456.789, 1.0 / 3.0, 1e-7, 5e-324,
                             1e300,  -1e300, 0.30000000000000004, std::numeric_limits<double>::max()};
    for (double value : values) {
        const std::string text = output::Float64Text(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    // Shortest round-trip form, 16 significant digits for one third.
    EXPECT_EQ(output::Float64Text(1.0 / 3.0), "0.3333333333333333");
}

TEST(OffsetValueText, Float64TruncationHandlesValuesBeyondAnInteger) {
    // -1.9 truncates toward zero to -1, which is 0xFFFFFFFF as an unsigned 32-bit value; NaN,
    // infinity and 1e19, which lies beyond 32 bits, give 0.
    EXPECT_EQ(output::Float64Truncated(-1.9), 0xFFFFFFFFu);
    EXPECT_EQ(output::Float64Truncated(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(output::Float64Truncated(std::numeric_limits<double>::infinity()), 0u);
    EXPECT_EQ(output::Float64Truncated(1e19), 0u);
}

TEST(LeadingInteger, ReadsTheDecimalIntegerAtTheStart) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"12.7", 12},
        {"1.2346e+05", 1},
        {"-5x", -5},
        {" +3", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0 + 2i", 0},
        {"2147483647", 2147483647},
        {"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-99999999999999999999", std::numeric_limits<std::int32_t>::min()},
    };
    // Leading spaces and a sign are accepted, and parsing stops at the first non-digit, so
    // "1.2346e+05" gives 1. A lone sign gives 0, and overflow clamps to the int32 limits.
    for (const auto& c : cases) EXPECT_EQ(output::LeadingInteger(c.text), c.value) << c.text;
}

}  // namespace
