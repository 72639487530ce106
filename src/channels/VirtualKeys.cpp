#include "VirtualKeys.h"

#include <array>
#include <cstring>

namespace channels {
namespace {

// Punctuation of the US layout: the unshifted and the shifted character of each key.
struct PunctuationKey {
    std::uint8_t virtualKey;
    char plain;
    char shifted;
};

constexpr PunctuationKey kPunctuation[] = {
    {kVkOem1, ';', ':'},
    {kVkOemPlus, '=', '+'},
    {kVkOemComma, ',', '<'},
    {kVkOemMinus, '-', '_'},
    {kVkOemPeriod, '.', '>'},
    {kVkOem2, '/', '?'},
    {kVkOem3, '`', '~'},
    {kVkOem4, '[', '{'},
    {kVkOem5, '\\', '|'},
    {kVkOem6, ']', '}'},
    {kVkOem7, '\'', '"'},
};

constexpr char kShiftedDigits[] = ")!@#$%^&*(";  // shift + 0 .. shift + 9

// Set-1 scan codes by virtual key (0 = none).
constexpr std::array<std::uint8_t, 256> MakeScanCodes() {
    std::array<std::uint8_t, 256> s {};
    s[kVkBack] = 0x0E;
    s[kVkTab] = 0x0F;
    s[kVkReturn] = 0x1C;
    s[kVkShift] = 0x2A;
    s[kVkControl] = 0x1D;
    s[kVkMenu] = 0x38;
    s[kVkPause] = 0x45;
    s[kVkCapital] = 0x3A;
    s[kVkEscape] = 0x01;
    s[kVkSpace] = 0x39;
    s[kVkPrior] = 0x49;
    s[kVkNext] = 0x51;
    s[kVkEnd] = 0x4F;
    s[kVkHome] = 0x47;
    s[kVkLeft] = 0x4B;
    s[kVkUp] = 0x48;
    s[kVkRight] = 0x4D;
    s[kVkDown] = 0x50;
    s[kVkInsert] = 0x52;
    s[kVkDelete] = 0x53;
    s[kVkLWin] = 0x5B;
    s[kVkRWin] = 0x5C;
    s[kVkApps] = 0x5D;
    // Digits 1..9 then 0 along the top row.
    for (int d = 1; d <= 9; ++d) s[static_cast<std::size_t>('0' + d)] = static_cast<std::uint8_t>(0x01 + d);
    s['0'] = 0x0B;
    constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr std::uint8_t kRowStart[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; kRows[r][i] != '\0'; ++i)
            s[static_cast<std::size_t>(kRows[r][i])] = static_cast<std::uint8_t>(kRowStart[r] + i);
    constexpr std::uint8_t kNumpad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    for (int d = 0; d <= 9; ++d) s[static_cast<std::size_t>(kVkNumpad0 + d)] = kNumpad[d];
    s[kVkMultiply] = 0x37;
    s[kVkAdd] = 0x4E;
    s[kVkSubtract] = 0x4A;
    s[kVkDecimal] = 0x53;
    s[kVkDivide] = 0x35;
    for (int n = 0; n < 10; ++n) s[static_cast<std::size_t>(kVkF1 + n)] = static_cast<std::uint8_t>(0x3B + n);
    s[kVkF1 + 10] = 0x57;
    s[kVkF1 + 11] = 0x58;
    for (int n = 12; n < 23; ++n) s[static_cast<std::size_t>(kVkF1 + n)] = static_cast<std::uint8_t>(0x64 + n - 12);
    s[kVkF24] = 0x76;
    s[kVkNumLock] = 0x45;
    s[kVkScroll] = 0x46;
    s[kVkLShift] = 0x2A;
    s[kVkRShift] = 0x36;
    s[kVkLControl] = 0x1D;
    s[kVkRControl] = 0x1D;
    s[kVkLMenu] = 0x38;
    s[kVkRMenu] = 0x38;
    s[kVkOem1] = 0x27;
    s[kVkOemPlus] = 0x0D;
    s[kVkOemComma] = 0x33;
    s[kVkOemMinus] = 0x0C;
    s[kVkOemPeriod] = 0x34;
    s[kVkOem2] = 0x35;
    s[kVkOem3] = 0x29;
    s[kVkOem4] = 0x1A;
    s[kVkOem5] = 0x2B;
    s[kVkOem6] = 0x1B;
    s[kVkOem7] = 0x28;
    return s;
}

constexpr std::array<std::uint8_t, 256> kScanCodes = MakeScanCodes();

}  // namespace

std::uint16_t VkKeyScan(char character) {
    const auto c = static_cast<unsigned char>(character);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(kVkScanShift | c);
    if (c >= '0' && c <= '9') return c;
    if (const char* at = std::strchr(kShiftedDigits, c); at != nullptr && c != '\0')
        return static_cast<std::uint16_t>(kVkScanShift | ('0' + (at - kShiftedDigits)));
    for (const auto& key : kPunctuation) {
        if (c == static_cast<unsigned char>(key.plain)) return key.virtualKey;
        if (c == static_cast<unsigned char>(key.shifted)) return static_cast<std::uint16_t>(kVkScanShift | key.virtualKey);
    }
    switch (c) {
    case ' ': return kVkSpace;
    case '\t': return kVkTab;
    case '\r': return kVkReturn;
    case '\n': return static_cast<std::uint16_t>(kVkScanControl | kVkReturn);
    case '\b': return kVkBack;
    case 0x1B: return static_cast<std::uint16_t>(kVkScanControl | kVkOem4);
    default: return 0xFFFF;
    }
}

std::uint8_t MapVirtualKeyToScanCode(std::uint8_t virtualKey) { return kScanCodes[virtualKey]; }

}  // namespace channels
