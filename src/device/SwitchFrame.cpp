/*
 * Assembles eight 16-bit switch words from several reports: each id fills the low or the high byte
 * of four of the words, and report 0x19 marks the frame complete.
 */
#include "device/SwitchFrame.h"

namespace device {

void SwitchFrame::SetBytes(const std::uint8_t* bytes, int firstWord, bool highByte) {
    for (int i = 0; i < 4; ++i) {
        std::uint16_t& word = mWords[static_cast<std::size_t>(firstWord + i)];
        // Only one byte changes: word 0x12AB given high byte 0x34 becomes 0x34AB.
        word = highByte ? static_cast<std::uint16_t>((word & 0x00FF) | (bytes[i] << 8))
                        : static_cast<std::uint16_t>((word & 0xFF00) | bytes[i]);
    }
}

// An unknown id sets mStale, so 0x1B and 0x1C are ignored until the next 0x19 clears it.
bool SwitchFrame::Apply(const std::uint8_t* report) {
    switch (report[0]) {
        case 0x19:
            SetBytes(report + 1, 0, false);
            mStale = false;
            return true;
        case 0x1A: SetBytes(report + 1, 4, false); break;
        case 0x1B:
            if (!mStale) SetBytes(report + 1, 0, true);
            break;
        case 0x1C:
            if (!mStale) SetBytes(report + 1, 4, true);
            break;
        default: mStale = true; break;  // 18, and any other id of the class
    }
    return false;
}

}  // namespace device
