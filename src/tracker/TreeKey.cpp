/*
 * Builds the 16-character tree keys from a module serial, a key class chosen by the port type, a
 * configuration key and a sub-index.
 */
#include "TreeKey.h"

#include <cstdio>

namespace tracker {

int KeyClassForPortType(int portType) {
    switch (portType) {
    case 8: case 17:
        return 1;
    case 4: case 9:
        return 2;
    case 13: case 14: case 15: case 16: case 19: case 20:
        return 3;
    case 1: case 2: case 3: case 5: case 6: case 7: case 10: case 12:
        return 4;
    // Port types not listed here, such as 0, 11 and 18, get key class 0.
    default:
        return 0;
    }
}

std::string MakeTreeKey(std::string_view serial, int keyClass, int configKey, int subIndex) {
    // Only the first eight serial characters are kept; for serial 0A1B2C3D, class 1, key 203 and
    // sub-index 0 the zero-padded result is 0A1B2C3D01020300.
    std::string shortSerial(serial.substr(0, 8));
    char key[64];
    std::snprintf(key, sizeof key, "%.08s%.02d%.04d%.02d", shortSerial.c_str(), keyClass, configKey, subIndex);
    return key;
}

}  // namespace tracker
