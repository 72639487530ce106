#pragma once

#include <cstdint>

namespace fsuipc {

// The virtual key that types `character` on a US keyboard, with the shift
// state in the high byte (bit 0 = SHIFT), as the simulator's side of the
// keyboard records expects. 0xFFFF when no key types it.
std::uint16_t VirtualKeyFromChar(char character);

// The set-1 scan code of a virtual key; 0 when the key has none.
std::uint8_t ScanCodeFromVirtualKey(std::uint8_t virtualKey);

}  // namespace fsuipc
