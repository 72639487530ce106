#pragma once

#include <cstdint>

// The keyboard vocabulary of key scripts: virtual-key codes, and the
// character-to-key mapping and scan codes of a US keyboard, which are the
// FSUIPC keyboard records' own table (one table, so types 1 to 6 agree).
// Nothing here depends on the desktop.
namespace channels {

// Virtual-key codes used by name in the code.
enum VirtualKey : std::uint8_t {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,  // ALT
    kVkPause = 0x13,
    kVkCapital = 0x14,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,
    kVkNext = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkLWin = 0x5B,
    kVkRWin = 0x5C,
    kVkApps = 0x5D,
    kVkNumpad0 = 0x60,
    kVkMultiply = 0x6A,
    kVkAdd = 0x6B,
    kVkSeparator = 0x6C,
    kVkSubtract = 0x6D,
    kVkDecimal = 0x6E,
    kVkDivide = 0x6F,
    kVkF1 = 0x70,
    kVkF24 = 0x87,
    kVkNumLock = 0x90,
    kVkScroll = 0x91,
    kVkLShift = 0xA0,
    kVkRShift = 0xA1,
    kVkLControl = 0xA2,
    kVkRControl = 0xA3,
    kVkLMenu = 0xA4,
    kVkRMenu = 0xA5,
    kVkOem1 = 0xBA,       // ;:
    kVkOemPlus = 0xBB,    // =+
    kVkOemComma = 0xBC,   // ,<
    kVkOemMinus = 0xBD,   // -_
    kVkOemPeriod = 0xBE,  // .>
    kVkOem2 = 0xBF,       // /?
    kVkOem3 = 0xC0,       // `~
    kVkOem4 = 0xDB,       // [{
    kVkOem5 = 0xDC,       // \|
    kVkOem6 = 0xDD,       // ]}
    kVkOem7 = 0xDE,       // '"
};

// Flags of a synthetic key event.
constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;
constexpr std::uint32_t kKeyEventKeyUp = 0x0002;

// Shift state bits in the high byte of VkKeyScan's result.
constexpr std::uint16_t kVkScanShift = 0x0100;
constexpr std::uint16_t kVkScanControl = 0x0200;
constexpr std::uint16_t kVkScanAlt = 0x0400;

// The key that types `character`: virtual key in the low byte, shift state in
// the high byte; 0xFFFF when no key types it.
std::uint16_t VkKeyScan(char character);

// The set-1 scan code of a virtual key; 0 when it has none.
std::uint8_t MapVirtualKeyToScanCode(std::uint8_t virtualKey);

}  // namespace channels
