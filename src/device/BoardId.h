#pragma once

#include <cstdint>

namespace device {

// The USB identities of the boards we drive; every other HID device is ignored.
constexpr bool IsBoardVendor(std::uint16_t vendorId) { return vendorId == 0x1FD1 || vendorId == 0x07C0; }
constexpr bool IsBoardProduct(std::uint16_t productId) {
    return productId == 0x03E8 || productId == 0x03EA || productId == 0x1583;
}
// Only this product scans 128 switches.
constexpr std::uint16_t kWideSwitchProduct = 0x03EA;

}  // namespace device
