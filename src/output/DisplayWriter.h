#pragma once

#include <string>

namespace output {

// Writes a text on one 7-segment display of a board: the controller's
// WriteDisplay seen from the output side.
class IDisplayWriter {
public:
    virtual ~IDisplayWriter() = default;
    // `firstColumn` is the display's first digit (1-based), `width` its
    // digits (-1: the text as it is), `justification` 0 left or 1 right,
    // `pad` the character that fills unused digits. 0 done, else the
    // controller's error result.
    virtual int WriteDisplay(int firstColumn, const std::string& text, int width, int justification, char pad) = 0;
};

}  // namespace output
