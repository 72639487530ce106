#include "SwitchKey.h"

namespace tracker {

int SwitchConfigKey(int switchNumber) {
    int row = (switchNumber - 1) / 8;
    int column = (switchNumber - 1) % 8;
    if (switchNumber > 64) {
        row -= 8;
        column += 8;
    }
    return row * 100 + column;
}

}  // namespace tracker
