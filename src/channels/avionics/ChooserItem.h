#pragma once

#include <string>
#include <vector>

// One variable of an avionics package's data file, as the choosers list it.
struct ChooserItem {
    std::string szName;
    std::string szOffset;      // hexadecimal, as written in the file
    std::string szType;        // an FSUIPC type name: "Byte", "Word", ... "Unknown"
    int nValue = -1;           // switch identifier, or bit number; -1 when none
    std::string szMultiplier;
    std::string szComment;
    std::string szConversion;  // an expression, or empty
};

// What reading a data file gave the chooser.
struct ChooserList {
    std::vector<ChooserItem> items;  // in reading order; what was read stays on failure
    bool bReadable = true;           // false: the file could not be read (whole)
    std::string szMessage;           // a message to show before the read error, or empty
};
