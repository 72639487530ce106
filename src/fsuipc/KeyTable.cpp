/*
 * Builds the table of named key-script tokens and returns it by value, so each call yields a fresh
 * map. Every entry goes through one lambda that stores the description, hold flag, code kind, code
 * and extended flag under the upper-case token name.
 */
#include "KeyTable.h"

#include <cstdio>

namespace fsuipc {

KeyTable BuildKeyTable() {
    KeyTable table;
    // Assigning through operator[] means a second add of the same name replaces the first entry
    // instead of being ignored.
    auto add = [&table](const char* name, std::uint8_t hold, std::uint8_t isVirtualKey, std::uint8_t code,
                        std::uint8_t extended, std::string description) {
        table[name] = KeyInfo {std::move(description), hold, isVirtualKey, code, extended};
    };
    // Besides DELAY, the modifier and Windows keys are the only hold tokens: <ALT> only presses
    // and </ALT> only releases, so a script can keep them down across other keys.
    add("ALT", 1, 1, 0x12, 0, "Presses (or releases) the ALT key");
    add("CTRL", 1, 1, 0x11, 0, "Presses (or releases) the CTRL key");
    add("SHIFT", 1, 1, 0x10, 0, "Presses (or releases) the SHIFT key");
    add("APP", 1, 1, 0x5D, 0, "Presses (or releases) the Windows Application key");
    add("LWIN", 1, 1, 0x5B, 0, "Presses (or releases) the left Windows key");
    add("RWIN", 1, 1, 0x5C, 0, "Presses (or releases) the right Windows key");
    add("ESC", 0, 1, 0x1B, 0, "Presses the Escape key");
    // F1 to F24 take consecutive virtual-key codes starting at 0x70. For example, n = 5 gives 0x6F
    // + 5 = 0x74.
    for (int n = 1; n <= 24; ++n) {
        // Both buffers fit the longest texts: "F24" is 4 bytes with its terminator, and "Presses
        // the F24 key" is 20.
        char name[8];
        char description[32];
        std::snprintf(name, sizeof name, "F%d", n);
        std::snprintf(description, sizeof description, "Presses the F%d key", n);
        add(name, 0, 1, static_cast<std::uint8_t>(0x6F + n), 0, description);
    }
    add("TAB", 0, 1, 0x09, 0, "Presses the Tab key");
    add("BACK", 0, 1, 0x08, 0, "Presses the Backspace key");
    add("PGUP", 0, 1, 0x21, 1, "Presses the Page Up key");
    add("PGDN", 0, 1, 0x22, 1, "Presses the Page Down key");
    add("INS", 0, 1, 0x2D, 1, "Presses the Insert key");
    add("DEL", 0, 1, 0x2E, 1, "Presses the Delete key");
    add("HOME", 0, 1, 0x24, 1, "Presses the Home key");
    add("END", 0, 1, 0x23, 1, "Presses the End key");
    add("UP", 0, 1, 0x26, 1, "Presses the Up key");
    add("DOWN", 0, 1, 0x28, 0, "Presses the Down key");  // extended 0, unlike UP/LEFT/RIGHT
    add("LEFT", 0, 1, 0x25, 1, "Presses the Left key");
    add("RIGHT", 0, 1, 0x27, 1, "Presses the Right key");
    add("ENTER", 0, 1, 0x0D, 0, "Presses the Enter key");
    // With isVirtualKey 0 the code is the character itself, which gives a script a way to type the
    // < and > that bracket tokens.
    add("LT", 0, 0, '<', 0, "Presses the < key");
    add("GT", 0, 0, '>', 0, "Presses the > key");
    add("PAUSE", 0, 1, 0x13, 0, "Presses the Pause key");
    // DELAY is a hold token whose code is kDelayCode (0xFF), not a key: <DELAY> starts the wait
    // and </DELAY> finishes it.
    add("DELAY", 1, 1, kDelayCode, 0, "Starts or finishes the delay of x amount of seconds");
    return table;
}

}  // namespace fsuipc
