#pragma once

#include <array>
#include <cstdint>

namespace device {

// The switch matrix as the board sends it: eight 16-bit words assembled from
// reports 1A, 1B and 1C and completed by report 19. After a report 18 the
// high bytes (1B, 1C) are stale and ignored until the frame completes.
class SwitchFrame {
public:
    using Words = std::array<std::uint16_t, 8>;

    // Takes one class-4 report (at least 5 bytes); true when it completed the frame.
    bool Apply(const std::uint8_t* report);
    const Words& WordsOf() const { return mWords; }
    void ClearStale() { mStale = false; }
    bool Stale() const { return mStale; }

    // Switch number of bit `bit` (0..7) of word `word`, low or high byte.
    static int SwitchNumber(int word, int bit, bool highByte) {
        return highByte ? 65 + 8 * word + bit : 8 * word + bit + 1;
    }

private:
    void SetBytes(const std::uint8_t* bytes, int firstWord, bool highByte);

    Words mWords{};
    bool mStale = false;
};

}  // namespace device
