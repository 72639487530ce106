#pragma once

#include <string>

namespace output {

// What one pass over a port's conditions gives a 7-segment display: the text
// to show and the text the blank test compares (the offset's own value).
// An empty text is a slot no condition has filled yet.
struct OutputTexts {
    std::string display;
    std::string compare;
};

}  // namespace output
