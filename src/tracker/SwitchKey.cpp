/*
 * Maps switch numbers 1..128 to configuration keys and to switch matrix cells, and back, with the
 * upper 64 switches folded into columns 8..15 of rows 0..7.
 */
#include "SwitchKey.h"

namespace tracker {

int SwitchConfigKey(int switchNumber) {
    int row = (switchNumber - 1) / 8;
    int column = (switchNumber - 1) % 8;
    // For switch 72, row 8 and column 7 become row 0 and column 15, giving key 15 (0015).
    if (switchNumber > 64) {
        row -= 8;
        column += 8;
    }
    return row * 100 + column;
}

int SwitchNumberAt(int column, int row) {
    if (column < 0 || column > 15 || row < 0 || row > 7) return -1;
    // column % 8 brings columns 8..15 back into one half; for column 15, row 7 this gives 64, so
    // the result is 128.
    const int inHalf = row * 8 + column % 8 + 1;
    return column < 8 ? inHalf : 64 + inHalf;
}

}  // namespace tracker
