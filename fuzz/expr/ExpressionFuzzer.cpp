// Feeds arbitrary text to the expression evaluator. Each line is one
// expression on the same evaluator, so later lines read variables that
// earlier lines assigned; both degrees settings are tried.
#include "expr/ExpressionEvaluator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void EvaluateLines(std::string_view input, bool degrees) {
    expr::ExpressionEvaluator evaluator;
    evaluator.SetDegreesMode(degrees);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        try {
            const std::string text = expr::ExpressionEvaluator::FormatResult(evaluator.Evaluate(line));
            if (text.empty()) __builtin_trap();  // a result always has at least one character
        } catch (const expr::ExpressionError& error) {
            if (error.what()[0] == '\0') __builtin_trap();  // every failure carries a message
        }
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    EvaluateLines(input, false);
    EvaluateLines(input, true);
    return 0;
}
