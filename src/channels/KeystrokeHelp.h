#pragma once

#include <string>
#include <vector>

namespace channels {

// One row of the keystroke help list.
struct KeystrokeHelpEntry {
    std::string command;      // token name without angle brackets
    std::string description;
};

// The script vocabulary in key table order.
std::vector<KeystrokeHelpEntry> KeystrokeHelpList();

}  // namespace channels
