/*
 * Converts BoardInfo to and from its 108-byte record: the twelve signed numbers as little-endian
 * 32-bit words at byte offsets 0 to 44, the product and date texts in fixed fields at 84 and 89,
 * and two more words at 100 and 104. Bytes not written stay zero, which also gives each text its
 * terminator. ParseHex turns a product text into a number.
 */
#include "device/BoardInfo.h"

#include <algorithm>
#include <cctype>

namespace device {

namespace {

constexpr std::size_t kProductOffset = 84;
constexpr std::size_t kProductBytes = 5;
constexpr std::size_t kDateOffset = 89;
constexpr std::size_t kDateBytes = 9;
constexpr std::size_t kFeaturesOffset = 100;
constexpr std::size_t kByte7FOffset = 104;

void PutU32(std::uint8_t* at, std::uint32_t value) {
    // Byte i holds bits 8i to 8i+7, low byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

void PutText(std::uint8_t* at, std::size_t fieldBytes, const std::string& text) {
    // At most fieldBytes - 1 bytes are copied, so a 5-character product "41025" is stored as
    // "4102" and the last field byte stays the zero from the record's initialisation.
    const std::size_t n = std::min(text.size(), fieldBytes - 1);  // keep the terminator
    std::copy_n(text.begin(), n, at);
}

std::string GetText(const std::uint8_t* at, std::size_t fieldBytes) {
    // Reads up to the first zero but never the field's last byte, so a field with no zero still
    // yields fieldBytes - 1 characters.
    const auto* end = std::find(at, at + fieldBytes - 1, std::uint8_t{0});
    return std::string(at, end);
}

}  // namespace

std::array<std::uint8_t, BoardInfo::kRecordBytes> BoardInfo::ToBytes() const {
    std::array<std::uint8_t, kRecordBytes> record{};
    const std::int32_t numbers[12] = {ledCount,    firstLed,    lastLed,    rangeACount, rangeAFirst, rangeALast,
                                      rangeBCount, rangeBFirst, rangeBLast, rangeCCount, rangeCFirst, rangeCLast};
    // Negative numbers are stored by their two's-complement bit pattern; FromBytes casts them
    // back.
    for (std::size_t i = 0; i < 12; ++i) PutU32(record.data() + 4 * i, static_cast<std::uint32_t>(numbers[i]));
    PutText(record.data() + kProductOffset, kProductBytes, szProduct);
    PutText(record.data() + kDateOffset, kDateBytes, szDate);
    PutU32(record.data() + kFeaturesOffset, dwFeatures);
    PutU32(record.data() + kByte7FOffset, dwEepromByte7F);
    return record;
}

BoardInfo BoardInfo::FromBytes(const std::uint8_t* record) {
    BoardInfo info;
    std::int32_t* numbers[12] = {&info.ledCount,    &info.firstLed,    &info.lastLed,    &info.rangeACount,
                                 &info.rangeAFirst, &info.rangeALast,  &info.rangeBCount, &info.rangeBFirst,
                                 &info.rangeBLast,  &info.rangeCCount, &info.rangeCFirst, &info.rangeCLast};
    for (std::size_t i = 0; i < 12; ++i) *numbers[i] = static_cast<std::int32_t>(GetU32(record + 4 * i));
    info.szProduct = GetText(record + kProductOffset, kProductBytes);
    info.szDate = GetText(record + kDateOffset, kDateBytes);
    info.dwFeatures = GetU32(record + kFeaturesOffset);
    info.dwEepromByte7F = GetU32(record + kByte7FOffset);
    return info;
}

unsigned ParseHex(const std::string& text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The i < 10 bound counts the prefix too, leaving room for eight digits after "0X" or ten
    // without; "0x1a" gives 26, and "12G4" stops at G and gives 0x12, which is 18.
    std::size_t i = upper.rfind("0X", 0) == 0 ? 2 : 0;
    unsigned value = 0;
    for (; i < upper.size() && i < 10; ++i) {
        const char c = upper[i];
        if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
    }
    return value;
}

}  // namespace device
