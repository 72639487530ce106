#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace device {

// The board's identity as read from its EEPROM. Exchanged between processes
// as a 108-byte little-endian record (ToBytes / FromBytes).
struct BoardInfo {
    static constexpr std::size_t kRecordBytes = 108;
    static constexpr std::uint32_t kFeatureRangeA = 1u << 0;
    static constexpr std::uint32_t kFeatureLeds = 1u << 8;
    static constexpr std::uint32_t kFeatureRangeB = 1u << 10;
    static constexpr std::uint32_t kFeatureRangeC = 1u << 13;

    std::int32_t ledCount = 0;
    std::int32_t firstLed = 0;
    std::int32_t lastLed = 0;
    std::int32_t rangeACount = 0;
    std::int32_t rangeAFirst = 0;
    std::int32_t rangeALast = 0;
    std::int32_t rangeBCount = 0;
    std::int32_t rangeBFirst = 0;
    std::int32_t rangeBLast = 0;
    std::int32_t rangeCCount = 0;
    std::int32_t rangeCFirst = 0;
    std::int32_t rangeCLast = 0;
    std::string szProduct;  // "4102"; empty until the product bytes have been read (at most 4 characters)
    std::string szDate;     // "12/31/09"; empty without a valid date (at most 8 characters)
    std::uint32_t dwFeatures = 0;
    std::uint32_t dwEepromByte7F = 0;

    std::array<std::uint8_t, kRecordBytes> ToBytes() const;
    // Texts are cut at their field's end whether or not a terminator is there.
    static BoardInfo FromBytes(const std::uint8_t* record);

    bool operator==(const BoardInfo&) const = default;
};

// Parses a product text as hex: upper-cased, an optional leading "0X", then
// hex digits up to the first other character; 0 when there are none.
unsigned ParseHex(const std::string& text);

}  // namespace device
