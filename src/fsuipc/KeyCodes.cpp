#include "KeyCodes.h"

#include <cstring>

namespace fsuipc {

namespace {

constexpr std::uint16_t kShift = 0x100;

struct Punctuation {
    char plain;
    char shifted;
    std::uint8_t virtualKey;
};

constexpr Punctuation kPunctuation[] = {
    {';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
    {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE},
};

// Shifted digits, in the order of the digit keys 0..9.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// Set-1 scan codes of the letters A..Z.
constexpr std::uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct ScanEntry {
    std::uint8_t virtualKey;
    std::uint8_t scan;
};

constexpr ScanEntry kScanCodes[] = {
    {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38}, {0x13, 0x45},
    {0x14, 0x3A}, {0x1B, 0x01}, {0x20, 0x39}, {0x21, 0x49}, {0x22, 0x51}, {0x23, 0x4F}, {0x24, 0x47},
    {0x25, 0x4B}, {0x26, 0x48}, {0x27, 0x4D}, {0x28, 0x50}, {0x2D, 0x52}, {0x2E, 0x53}, {0x5B, 0x5B},
    {0x5C, 0x5C}, {0x5D, 0x5D}, {0x7A, 0x57}, {0x7B, 0x58}, {0x87, 0x76}, {0xBA, 0x27}, {0xBB, 0x0D},
    {0xBC, 0x33}, {0xBD, 0x0C}, {0xBE, 0x34}, {0xBF, 0x35}, {0xC0, 0x29}, {0xDB, 0x1A}, {0xDC, 0x2B},
    {0xDD, 0x1B}, {0xDE, 0x28},
};

}  // namespace

std::uint16_t VirtualKeyFromChar(char character) {
    const auto c = static_cast<unsigned char>(character);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(kShift | c);
    if (c >= '0' && c <= '9') return c;
    if (c == ' ') return 0x20;
    if (c == '\t') return 0x09;
    if (c == '\r' || c == '\n') return 0x0D;
    if (c == '\b') return 0x08;
    if (c == 0x1B) return 0x1B;
    if (c != 0) {
        if (const char* digit = std::strchr(kShiftedDigits, c)) {
            return static_cast<std::uint16_t>(kShift | ('0' + (digit - kShiftedDigits)));
        }
    }
    for (const auto& p : kPunctuation) {
        if (c == static_cast<unsigned char>(p.plain)) return p.virtualKey;
        if (c == static_cast<unsigned char>(p.shifted)) return static_cast<std::uint16_t>(kShift | p.virtualKey);
    }
    return 0xFFFF;
}

std::uint8_t ScanCodeFromVirtualKey(std::uint8_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return kLetterScan[virtualKey - 'A'];
    if (virtualKey >= '1' && virtualKey <= '9') return static_cast<std::uint8_t>(virtualKey - '1' + 0x02);
    if (virtualKey == '0') return 0x0B;
    if (virtualKey >= 0x70 && virtualKey <= 0x79) return static_cast<std::uint8_t>(virtualKey - 0x70 + 0x3B);  // F1..F10
    if (virtualKey >= 0x7C && virtualKey <= 0x86) return static_cast<std::uint8_t>(virtualKey - 0x7C + 0x64);  // F13..F23
    for (const auto& entry : kScanCodes) {
        if (entry.virtualKey == virtualKey) return entry.scan;
    }
    return 0;
}

}  // namespace fsuipc
