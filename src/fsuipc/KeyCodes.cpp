/*
 * Maps characters to virtual keys for the US layout, and virtual keys to set-1 scan codes, for
 * building keyboard records. VirtualKeyFromChar marks a character typed with Shift by OR-ing
 * kCharNeedsShift onto the key of its unshifted character. ScanCodeFromVirtualKey looks keys up in
 * a table built at compile time.
 */
#include "KeyCodes.h"

#include <array>
#include <cstring>

namespace fsuipc {
namespace {

// Punctuation of the US layout: the unshifted and the shifted character of each key.
struct Punctuation {
    char plain;
    char shifted;
    std::uint8_t virtualKey;
};

// One virtual key serves both characters of a key; the shifted character returns it with the shift
// flag.
constexpr Punctuation kPunctuation[] = {
    {';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
    {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE},
};

// Shifted digits, in the order of the digit keys 0..9.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// Set-1 scan codes by virtual key (0 = none).
constexpr std::array<std::uint8_t, 256> MakeScanCodes() {
    // Value-initialized, so every key not set below maps to 0.
    std::array<std::uint8_t, 256> s {};
    s[0x08] = 0x0E;
    s[0x09] = 0x0F;
    s[0x0D] = 0x1C;
    s[0x10] = 0x2A;
    s[0x11] = 0x1D;
    s[0x12] = 0x38;
    s[0x13] = 0x45;
    s[0x14] = 0x3A;
    s[0x1B] = 0x01;
    s[0x20] = 0x39;
    s[0x21] = 0x49;
    s[0x22] = 0x51;
    s[0x23] = 0x4F;
    s[0x24] = 0x47;
    s[0x25] = 0x4B;
    s[0x26] = 0x48;
    s[0x27] = 0x4D;
    s[0x28] = 0x50;
    s[0x2D] = 0x52;
    s[0x2E] = 0x53;
    s[0x5B] = 0x5B;
    s[0x5C] = 0x5C;
    s[0x5D] = 0x5D;
    // Digits 1..9 then 0 along the top row.
    for (int d = 1; d <= 9; ++d) s[static_cast<std::size_t>('0' + d)] = static_cast<std::uint8_t>(0x01 + d);
    s['0'] = 0x0B;
    constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr std::uint8_t kRowStart[] = {0x10, 0x1E, 0x2C};
    // Each row's letters take consecutive codes from the row's start: 'W', second in the first
    // row, gets 0x11.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; kRows[r][i] != '\0'; ++i)
            s[static_cast<std::size_t>(kRows[r][i])] = static_cast<std::uint8_t>(kRowStart[r] + i);
    constexpr std::uint8_t kNumpad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    // Keys 0x60 to 0x69 take the scan code listed for digit d in kNumpad.
    for (int d = 0; d <= 9; ++d) s[static_cast<std::size_t>(0x60 + d)] = kNumpad[d];
    s[0x6A] = 0x37;
    s[0x6B] = 0x4E;
    s[0x6D] = 0x4A;
    s[0x6E] = 0x53;
    s[0x6F] = 0x35;
    // Keys 0x70 to 0x79 take 0x3B to 0x44. Keys 0x7C to 0x86 continue from 0x64.
    for (int n = 0; n < 10; ++n) s[static_cast<std::size_t>(0x70 + n)] = static_cast<std::uint8_t>(0x3B + n);
    s[0x70 + 10] = 0x57;
    s[0x70 + 11] = 0x58;
    for (int n = 12; n < 23; ++n) s[static_cast<std::size_t>(0x70 + n)] = static_cast<std::uint8_t>(0x64 + n - 12);
    s[0x87] = 0x76;
    s[0x90] = 0x45;
    s[0x91] = 0x46;
    s[0xA0] = 0x2A;
    s[0xA1] = 0x36;
    s[0xA2] = 0x1D;
    s[0xA3] = 0x1D;
    s[0xA4] = 0x38;
    s[0xA5] = 0x38;
    s[0xBA] = 0x27;
    s[0xBB] = 0x0D;
    s[0xBC] = 0x33;
    s[0xBD] = 0x0C;
    s[0xBE] = 0x34;
    s[0xBF] = 0x35;
    s[0xC0] = 0x29;
    s[0xDB] = 0x1A;
    s[0xDC] = 0x2B;
    s[0xDD] = 0x1B;
    s[0xDE] = 0x28;
    return s;
}

constexpr std::array<std::uint8_t, 256> kScanCodes = MakeScanCodes();

}  // namespace

std::uint16_t VirtualKeyFromChar(char character) {
    const auto c = static_cast<unsigned char>(character);
    // Lower-case letters return the plain key of their capital, and capitals add the shift flag.
    if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(kCharNeedsShift | c);
    if (c >= '0' && c <= '9') return c;
    // The zero test stops strchr from matching the string's terminator, which would turn '\0' into
    // a shifted digit. For example, '@' sits at index 2 and so gives the shift flag with '2'.
    if (c != 0) {
        if (const char* digit = std::strchr(kShiftedDigits, c)) {
            return static_cast<std::uint16_t>(kCharNeedsShift | ('0' + (digit - kShiftedDigits)));
        }
    }
    for (const auto& p : kPunctuation) {
        if (c == static_cast<unsigned char>(p.plain)) return p.virtualKey;
        if (c == static_cast<unsigned char>(p.shifted)) return static_cast<std::uint16_t>(kCharNeedsShift | p.virtualKey);
    }
    switch (c) {
    case ' ': return 0x20;
    case '\t': return 0x09;
    case '\r':
    case '\n': return 0x0D;
    case '\b': return 0x08;
    case 0x1B: return 0x1B;
    // 0xFFFF marks a character that has no key.
    default: return 0xFFFF;
    }
}

// A uint8_t index always falls inside the 256-entry table; 0 means no scan code.
std::uint8_t ScanCodeFromVirtualKey(std::uint8_t virtualKey) { return kScanCodes[virtualKey]; }

}  // namespace fsuipc
