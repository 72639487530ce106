/*
 * Builds the factory contents of a board's 256-byte EEPROM, plus helpers that write single fields
 * into any image. PresetEeprom starts from all 0xFF bytes and writes the product, feature flags,
 * four byte pairs, one extra byte and three date bytes at fixed addresses, all taken from one
 * table row per product. An Empty product keeps every byte at 0xFF. Any byte not named here, such
 * as 0x82 between the product and the date, also stays 0xFF.
 */
#include "board-emulator/EepromImage.h"

namespace boardemu {

namespace {

// Field addresses of the board's EEPROM layout.
constexpr std::size_t kRangeC = 0x63;
constexpr std::size_t kFlagsLow = 0x65;
constexpr std::size_t kRangeB = 0x67;
constexpr std::size_t kRangeA = 0x69;
constexpr std::size_t kLedRange = 0x7B;
constexpr std::size_t kExtraByte = 0x7F;
constexpr std::size_t kProduct = 0x80;
constexpr std::size_t kDate = 0x83;
constexpr std::size_t kFlagsHigh = 0x90;

// Writes two neighbouring bytes, `first` at `address` and `last` at `address + 1`; each field
// below uses two addresses.
void SetPair(EepromImage& image, std::size_t address, std::uint8_t first, std::uint8_t last) {
    image[address] = first;
    image[address + 1] = last;
}

// One table row per product; the byte values are copied into the image unchanged.
struct Preset {
    std::uint8_t high, low;
    std::uint32_t flags;
    std::uint8_t rangeA[2], rangeB[2], rangeC[2], leds[2];
    std::uint8_t extra;
    std::uint8_t date[3];
};

// Empty and any unlisted value get a zeroed row, but PresetEeprom returns before it would use one
// for Empty.
Preset PresetOf(BoardProduct product) {
    switch (product) {
        case BoardProduct::P4102: return {0x41, 0x02, 0x0101, {1, 64}, {0, 0}, {0, 0}, {1, 0xFF}, 0x01, {11, 5, 9}};
        case BoardProduct::P3323: return {0x33, 0x23, 0x0501, {1, 32}, {1, 16}, {0, 0}, {1, 0x40}, 0x02, {3, 14, 10}};
        case BoardProduct::P4103: return {0x41, 0x03, 0x2101, {1, 128}, {0, 0}, {1, 8}, {1, 0x80}, 0x01, {7, 22, 10}};
        case BoardProduct::P32E2: return {0x32, 0xE2, 0x0001, {1, 48}, {0, 0}, {0, 0}, {0, 0}, 0x03, {1, 18, 11}};
        case BoardProduct::Empty: break;
    }
    return {};
}

}  // namespace

void SetProduct(EepromImage& image, std::uint8_t high, std::uint8_t low) { SetPair(image, kProduct, high, low); }

// The 32 bits are stored low byte first, in two pairs at separate addresses: flags 0x2101 put 0x01
// at 0x65, 0x21 at 0x66, and 0x00 at 0x90 and 0x91.
void SetFeatureFlags(EepromImage& image, std::uint32_t flags) {
    SetPair(image, kFlagsLow, static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(flags >> 8));
    SetPair(image, kFlagsHigh, static_cast<std::uint8_t>(flags >> 16), static_cast<std::uint8_t>(flags >> 24));
}

void SetDate(EepromImage& image, std::uint8_t first, std::uint8_t second, std::uint8_t third) {
    image[kDate] = first;
    image[kDate + 1] = second;
    image[kDate + 2] = third;
}

EepromImage PresetEeprom(BoardProduct product) {
    EepromImage image;
    image.fill(0xFF);  // an unprogrammed EEPROM reads all ones
    if (product == BoardProduct::Empty) return image;
    const Preset p = PresetOf(product);
    SetProduct(image, p.high, p.low);
    SetFeatureFlags(image, p.flags);
    SetPair(image, kRangeA, p.rangeA[0], p.rangeA[1]);
    SetPair(image, kRangeB, p.rangeB[0], p.rangeB[1]);
    SetPair(image, kRangeC, p.rangeC[0], p.rangeC[1]);
    SetPair(image, kLedRange, p.leds[0], p.leds[1]);
    image[kExtraByte] = p.extra;
    SetDate(image, p.date[0], p.date[1], p.date[2]);
    return image;
}

}  // namespace boardemu
