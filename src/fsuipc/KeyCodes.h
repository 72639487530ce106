#pragma once

#include <cstdint>

// The one character-to-key table of key scripts, shared by the keystroke
// engine and the FSUIPC keyboard records, so that a script means the same keys
// whichever way it is sent. The keys are those of a US keyboard on every
// machine, whatever layout the desktop uses.
namespace fsuipc {

// Shift state bits in the high byte of VirtualKeyFromChar's result.
constexpr std::uint16_t kCharNeedsShift = 0x0100;
constexpr std::uint16_t kCharNeedsControl = 0x0200;
constexpr std::uint16_t kCharNeedsAlt = 0x0400;

// The virtual key that types `character`, with the modifiers it needs in the
// high byte. A control character types its own key (ESC the Escape key, line
// feed and carriage return Enter). 0xFFFF when no key types it.
std::uint16_t VirtualKeyFromChar(char character);

// The set-1 scan code of a virtual key; 0 when the key has none.
std::uint8_t ScanCodeFromVirtualKey(std::uint8_t virtualKey);

}  // namespace fsuipc
