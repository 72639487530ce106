#pragma once

#include <array>
#include <cstdint>

namespace boardemu {

// The 256 bytes of the board's own I2C EEPROM (chip 1).
using EepromImage = std::array<std::uint8_t, 256>;

// The boards whose EEPROM contents we ship, and a board never programmed.
enum class BoardProduct { P4102, P3323, P4103, P32E2, Empty };

// The EEPROM as it leaves the factory for `product`.
EepromImage PresetEeprom(BoardProduct product);

// Field helpers for building other contents in tests.
void SetProduct(EepromImage& image, std::uint8_t high, std::uint8_t low);
void SetFeatureFlags(EepromImage& image, std::uint32_t flags);
void SetDate(EepromImage& image, std::uint8_t first, std::uint8_t second, std::uint8_t third);

}  // namespace boardemu
