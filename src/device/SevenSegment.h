#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace device {

// The segment byte of a character: bit 0 = segment a … bit 6 = segment g,
// bit 7 = decimal point. Characters without a pattern are dark.
std::uint8_t SegmentCode(char c);

// Renders `text` on digits that start at column `firstColumn` (0-based) of
// the 8 × 32 LED matrix given as rows × column bytes. A '.' after a character
// lights that digit's decimal point. Columns outside 0..31 are left alone.
void RenderSegments(std::string_view text, int firstColumn, std::array<std::array<std::uint8_t, 4>, 8>& rows);

}  // namespace device
