#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace fsuipc {

// One named token of a key script ("<SHIFT>", "<F5>", "<DELAY>").
struct KeyInfo {
    std::string description;    // shown in the key script help
    std::uint8_t hold = 0;      // 1: <X> presses only, </X> releases only
    std::uint8_t isVirtualKey = 0;  // 1: code is a virtual-key code; 0: a character
    std::uint8_t code = 0;      // virtual-key code or character; 0xFF is the delay token
    std::uint8_t extended = 0;  // 1: send with the extended-key flag
};

constexpr std::uint8_t kDelayCode = 0xFF;

// Upper-case token name -> key, in plain byte order of the names.
using KeyTable = std::map<std::string, KeyInfo>;

// Builds the key table; every user takes its own copy.
KeyTable BuildKeyTable();

}  // namespace fsuipc
