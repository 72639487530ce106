#pragma once

#include <cstdint>

// Virtual keys to X key symbols and back, for the X11 back end and the key hook.
namespace channels {

// X keysym for a virtual key (the extended flag picks the right-hand
// modifier or the keypad Enter); 0 when the key has no keysym.
unsigned long VirtualKeyToKeysym(std::uint8_t virtualKey, bool extended);

// Virtual key for an X keysym as a keyboard hook reports it (modifiers as the
// generic SHIFT, CTRL and ALT codes); 0 when there is none.
std::uint8_t KeysymToVirtualKey(unsigned long keysym);

// True for keysyms whose virtual key carries the extended flag.
bool KeysymIsExtended(unsigned long keysym);

}  // namespace channels
