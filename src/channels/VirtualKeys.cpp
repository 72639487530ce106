#include "VirtualKeys.h"

#include <X11/keysym.h>

#include <array>
#include <cstring>

namespace channels {
namespace {

// Punctuation of the US layout: the unshifted and the shifted character of each key.
struct PunctuationKey {
    std::uint8_t virtualKey;
    char plain;
    char shifted;
    unsigned long keysym;
};

constexpr PunctuationKey kPunctuation[] = {
    {kVkOem1, ';', ':', XK_semicolon},
    {kVkOemPlus, '=', '+', XK_equal},
    {kVkOemComma, ',', '<', XK_comma},
    {kVkOemMinus, '-', '_', XK_minus},
    {kVkOemPeriod, '.', '>', XK_period},
    {kVkOem2, '/', '?', XK_slash},
    {kVkOem3, '`', '~', XK_grave},
    {kVkOem4, '[', '{', XK_bracketleft},
    {kVkOem5, '\\', '|', XK_backslash},
    {kVkOem6, ']', '}', XK_bracketright},
    {kVkOem7, '\'', '"', XK_apostrophe},
};

constexpr char kShiftedDigits[] = ")!@#$%^&*(";  // shift + 0 .. shift + 9

// Keys that are the same one keysym whatever the flags.
struct NamedKey {
    std::uint8_t virtualKey;
    unsigned long keysym;
};

constexpr NamedKey kNamedKeys[] = {
    {kVkBack, XK_BackSpace},     {kVkTab, XK_Tab},
    {kVkPause, XK_Pause},        {kVkCapital, XK_Caps_Lock},
    {kVkEscape, XK_Escape},      {kVkSpace, XK_space},
    {kVkPrior, XK_Prior},        {kVkNext, XK_Next},
    {kVkEnd, XK_End},            {kVkHome, XK_Home},
    {kVkLeft, XK_Left},          {kVkUp, XK_Up},
    {kVkRight, XK_Right},        {kVkDown, XK_Down},
    {kVkInsert, XK_Insert},      {kVkDelete, XK_Delete},
    {kVkLWin, XK_Super_L},       {kVkRWin, XK_Super_R},
    {kVkApps, XK_Menu},          {kVkMultiply, XK_KP_Multiply},
    {kVkAdd, XK_KP_Add},         {kVkSeparator, XK_KP_Separator},
    {kVkSubtract, XK_KP_Subtract}, {kVkDecimal, XK_KP_Decimal},
    {kVkDivide, XK_KP_Divide},   {kVkNumLock, XK_Num_Lock},
    {kVkScroll, XK_Scroll_Lock}, {kVkLShift, XK_Shift_L},
    {kVkRShift, XK_Shift_R},     {kVkLControl, XK_Control_L},
    {kVkRControl, XK_Control_R}, {kVkLMenu, XK_Alt_L},
    {kVkRMenu, XK_Alt_R},        {0x2C, XK_Print},
    {0x0C, XK_Clear},
};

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

unsigned long VirtualKeyToKeysym(std::uint8_t virtualKey, bool extended) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return XK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9') return XK_0 + (virtualKey - '0');
    if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9) return XK_KP_0 + (virtualKey - kVkNumpad0);
    if (virtualKey >= kVkF1 && virtualKey <= kVkF24) return XK_F1 + (virtualKey - kVkF1);
    switch (virtualKey) {
    case kVkReturn: return extended ? XK_KP_Enter : XK_Return;
    case kVkShift: return XK_Shift_L;
    case kVkControl: return extended ? XK_Control_R : XK_Control_L;
    case kVkMenu: return extended ? XK_Alt_R : XK_Alt_L;
    default: break;
    }
    for (const auto& key : kPunctuation)
        if (key.virtualKey == virtualKey) return key.keysym;
    for (const auto& key : kNamedKeys)
        if (key.virtualKey == virtualKey) return key.keysym;
    return 0;
}

std::uint8_t KeysymToVirtualKey(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<std::uint8_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<std::uint8_t>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<std::uint8_t>(keysym);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<std::uint8_t>(kVkNumpad0 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<std::uint8_t>(kVkF1 + (keysym - XK_F1));
    switch (keysym) {
    case XK_Return:
    case XK_KP_Enter: return kVkReturn;
    case XK_Shift_L:
    case XK_Shift_R: return kVkShift;
    case XK_Control_L:
    case XK_Control_R: return kVkControl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift: return kVkMenu;
    // Keypad keys read without Num Lock.
    case XK_KP_Home: return kVkHome;
    case XK_KP_End: return kVkEnd;
    case XK_KP_Prior: return kVkPrior;
    case XK_KP_Next: return kVkNext;
    case XK_KP_Left: return kVkLeft;
    case XK_KP_Right: return kVkRight;
    case XK_KP_Up: return kVkUp;
    case XK_KP_Down: return kVkDown;
    case XK_KP_Insert: return kVkInsert;
    case XK_KP_Delete: return kVkDecimal;
    case XK_KP_Begin: return 0x0C;
    default: break;
    }
    for (const auto& key : kPunctuation)
        if (key.keysym == keysym) return key.virtualKey;
    for (const auto& key : kNamedKeys) {
        // The hook reports the generic modifier codes (handled above).
        if (key.virtualKey >= kVkLShift && key.virtualKey <= kVkRMenu) continue;
        if (key.keysym == keysym) return key.virtualKey;
    }
    return 0;
}

bool KeysymIsExtended(unsigned long keysym) {
    switch (keysym) {
    case XK_Control_R:
    case XK_Alt_R:
    case XK_ISO_Level3_Shift:
    case XK_KP_Enter:
    case XK_KP_Divide:
    case XK_Prior:
    case XK_Next:
    case XK_End:
    case XK_Home:
    case XK_Left:
    case XK_Up:
    case XK_Right:
    case XK_Down:
    case XK_Insert:
    case XK_Delete:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Menu:
    case XK_Num_Lock:
    case XK_Print: return true;
    default: return false;
    }
}

}  // namespace channels
