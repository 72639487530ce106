#include "migration/V2KeyConversion.h"

#include <cstdio>

namespace configmigrate {

namespace {

constexpr std::size_t kKeyLength = 16;

int TwoDigits(std::string_view key, std::size_t at) { return (key[at] - '0') * 10 + (key[at + 1] - '0'); }

}  // namespace

std::optional<std::string> ConvertV2SwitchKey(std::string_view key) {
    if (key.size() != kKeyLength) return std::nullopt;
    for (std::size_t i = 8; i < kKeyLength; ++i) {
        if (key[i] < '0' || key[i] > '9') return std::nullopt;
    }
    const std::string serial(key.substr(0, 8));
    const int keyClass = TwoDigits(key, 8);
    const int row = TwoDigits(key, 10);
    const int column = TwoDigits(key, 12);
    const int subIndex = TwoDigits(key, 14);
    // Columns 8 to 15 are the second half of the matrix, switches 65 to 128.
    const int number = column < 8 ? column + row * 8 + 1 : column + row * 8 + 57;

    // Every part has at most its width here (the number is at most 948); the
    // buffer is wider only to keep the compiler's range check quiet.
    char text[48] = {};
    std::snprintf(text, sizeof text, "%.08s%.02d%.04d%.02d", serial.c_str(), keyClass, number, subIndex);
    return std::string(text);
}

}  // namespace configmigrate
