/*
 * Maps characters to segment bytes and draws them into a row-major LED bitmap, one matrix column
 * per digit, where row r of a column takes bit r of that digit's code.
 */
#include "device/SevenSegment.h"

namespace device {

// Several characters share a code with a look-alike, and any unlisted character, space included,
// gives 0, which clears its column.
std::uint8_t SegmentCode(char c) {
    switch (c) {
        case '0': case 'O': return 0x3F;
        case '1': case 'I': return 0x06;
        case '2': case 'Z': case 'z': return 0x5B;
        case '3': return 0x4F;
        case '4': return 0x66;
        case '5': case 'S': case 's': return 0x6D;
        case '6': return 0x7D;
        case '7': case 'T': return 0x07;
        case '8': case 'B': return 0x7F;
        case '9': case 'q': return 0x67;
        case 'A': return 0x77;
        case 'C': return 0x39;
        case 'D': return 0x1F;
        case 'E': return 0x79;
        case 'F': case 'f': return 0x71;
        case 'G': return 0x3D;
        case 'H': return 0x76;
        case 'J': return 0x1E;
        case 'K': return 0x7A;
        case 'L': return 0x38;
        case 'M': return 0x15;
        case 'N': return 0x37;
        case 'P': case 'p': return 0x73;
        case 'Q': return 0x6B;
        case 'R': return 0x33;
        case 'U': return 0x3E;
        case 'V': return 0x72;
        case 'W': return 0x7E;
        case 'X': case 'x': return 0x64;
        case 'Y': case 'y': return 0x6E;
        case 'a': return 0x5F;
        case 'b': return 0x7C;
        case 'c': return 0x58;
        case 'd': return 0x5E;
        case 'e': return 0x7B;
        case 'g': return 0x6F;
        case 'h': return 0x74;
        case 'j': return 0x0E;
        case 'k': return 0x75;
        case 'l': return 0x30;
        case 'm': return 0x14;
        case 'n': return 0x54;
        case 'o': return 0x5C;
        case 'r': return 0x50;
        case 't': return 0x78;
        case 'u': return 0x1C;
        case 'v': return 0x62;
        case 'w': return 0x2A;
        case '!': return 0x01;
        case '"': return 0x02;
        case '#': case 'i': return 0x04;
        case '$': case '_': return 0x08;
        case '%': return 0x10;
        case '&': return 0x20;
        case '\'': case '-': return 0x40;
        case '.': return 0x80;
        default: return 0x00;
    }
}

void RenderSegments(std::string_view text, int firstColumn, std::array<std::array<std::uint8_t, 4>, 8>& rows) {
    int column = firstColumn;
    // column advances once per drawn digit, not once per character: in "1.2" the '.' is folded
    // into the '1' at firstColumn, and the '2' lands at firstColumn + 1.
    for (std::size_t i = 0; i < text.size(); ++i, ++column) {
        std::uint8_t code = SegmentCode(text[i]);
        if (i + 1 < text.size() && text[i + 1] == '.') {
            code |= 0x80;
            ++i;
        }
        // Characters outside columns 0..31 are still consumed, so a negative firstColumn moves the
        // start of the text off the matrix.
        if (column < 0 || column > 31) continue;
        // Column 10 gives byte 1 and mask 0x04; every row is written, so a clear bit erases
        // whatever was lit there before.
        const auto byte = static_cast<std::size_t>(column / 8);
        const auto mask = static_cast<std::uint8_t>(1u << (column % 8));
        for (std::size_t row = 0; row < 8; ++row) {
            if ((code >> row) & 1) {
                rows[row][byte] |= mask;
            } else {
                rows[row][byte] = static_cast<std::uint8_t>(rows[row][byte] & ~mask);
            }
        }
    }
}

}  // namespace device
