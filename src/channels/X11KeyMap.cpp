/*
 * Converts between virtual-key codes and X keysyms in both directions. Arithmetic ranges handle
 * letters, digits, keypad digits and function keys. A switch handles keys that depend on the
 * extended flag or that fold several keysyms into one code, and two lookup tables cover the rest.
 * The reverse lookup reports modifiers only as the generic SHIFT, CTRL and ALT codes, and
 * KeysymIsExtended supplies the flag that the forward lookup uses. A round trip of Right Ctrl
 * therefore goes Control_R, then CTRL plus extended, then Control_R again.
 */
#include "X11KeyMap.h"

#include "VirtualKeys.h"

#include <X11/keysym.h>

namespace channels {
namespace {

// Keys that are one keysym whatever the flags.
struct NamedKey {
    std::uint8_t virtualKey;
    unsigned long keysym;
};

// Searched linearly in both directions, ahead of kNamedKeys.
constexpr NamedKey kPunctuation[] = {
    {kVkOem1, XK_semicolon},     {kVkOemPlus, XK_equal},        {kVkOemComma, XK_comma},
    {kVkOemMinus, XK_minus},     {kVkOemPeriod, XK_period},     {kVkOem2, XK_slash},
    {kVkOem3, XK_grave},         {kVkOem4, XK_bracketleft},     {kVkOem5, XK_backslash},
    {kVkOem6, XK_bracketright},  {kVkOem7, XK_apostrophe},
};

// The left and right modifier entries serve only the forward lookup; the reverse lookup skips
// them.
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

}  // namespace

unsigned long VirtualKeyToKeysym(std::uint8_t virtualKey, bool extended) {
    // Letters map to the lowercase keysym: 'C' (0x43) gives XK_a + 2, which is XK_c.
    if (virtualKey >= 'A' && virtualKey <= 'Z') return XK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9') return XK_0 + (virtualKey - '0');
    if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9) return XK_KP_0 + (virtualKey - kVkNumpad0);
    // Both ranges are contiguous: kVkF24 is kVkF1 + 23, which gives XK_F1 + 23, that is XK_F24.
    if (virtualKey >= kVkF1 && virtualKey <= kVkF24) return XK_F1 + (virtualKey - kVkF1);
    switch (virtualKey) {
    case kVkReturn: return extended ? XK_KP_Enter : XK_Return;
    // The generic SHIFT always maps to the left key; the extended flag is ignored for it.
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
    // Either case of a letter gives the uppercase code, which equals XK_A to XK_Z numerically; the
    // same holds for the digits below.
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
    // Meta and the ISO level-3 shift fold into ALT, so an AltGr press arrives as ALT.
    // KeysymIsExtended marks it extended, like Right Alt.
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
    // Keypad Delete shares its key with the decimal point, so it returns the decimal code rather
    // than Delete.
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

// Only the keysyms of the dedicated keys count. XK_Home is extended but XK_KP_Home is not, so the
// keypad navigation keys come back without the flag.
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
