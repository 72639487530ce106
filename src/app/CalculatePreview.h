#pragma once

#include <cstdint>
#include <string>

namespace app {

// What an output action's calculate expression makes of a sample offset
// value, as the output side computes it: "#H" stands for the value in hex,
// "#" for the value; an empty expression or "#" leaves the value as it is.
// `ok` is false when the expression fails; the text is then the error.
struct CalculateResult {
    bool ok = false;
    std::string text;
};
CalculateResult CalculatePreview(const std::string& expression, std::int32_t sample);

}  // namespace app
