/*
 * Previews what an output calculate expression gives for one sample value. The "#H" and "#"
 * placeholders are replaced in the text by the sample's hex and decimal forms, and the result is
 * run through the expression evaluator. Evaluator errors come back as failed results.
 */
#include "CalculatePreview.h"

#include "expr/ExpressionEvaluator.h"

#include <cstdio>

namespace app {

namespace {

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // Searching resumes after the inserted text, so a replacement that itself contains `what` is
    // not replaced again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

CalculateResult CalculatePreview(const std::string& expression, std::int32_t sample) {
    const std::string value = std::to_string(sample);
    if (expression.empty() || expression == "#") return {true, value};
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(sample));
    std::string text = expression;
    // "#H" must go first, or the "#" pass would turn it into the decimal value followed by "H".
    // For 255, "#H" becomes "ff"; a negative sample prints as its 32-bit unsigned hex.
    ReplaceAll(text, "#H", hex);
    ReplaceAll(text, "#", value);
    try {
        expr::ExpressionEvaluator evaluator;
        return {true, expr::ExpressionEvaluator::FormatResult(evaluator.Evaluate(text))};
    } catch (const expr::ExpressionError& error) {
        return {false, error.what()};
    }
}

}  // namespace app
