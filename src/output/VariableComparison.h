#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace output {

// The comparisons of a variable condition (its `opp`).
enum class VariableComparison {
    Unknown,
    Yes,           // "yes": always on
    No,            // "no": always off
    On,            // "on": x = 1
    Off,           // "off": x = 0
    Equal,         // "eq"
    NotEqual,      // "neq"
    Greater,       // "gt"
    Less,          // "lt"
    GreaterEqual,  // "gte"
    LessEqual,     // "lte"
};

// A key, the text a selection list shows for it and the symbol of the
// internal-variable output page's sentence.
struct VariableComparisonEntry {
    const char* key;
    const char* text;
    const char* symbol;
};

// Keys are compared exactly; the empty key and anything else is Unknown, never on.
VariableComparison VariableComparisonFromKey(std::string_view key);

// Whether the variable's value `x` switches the output on. `valueText` is
// the action's `value`, read as a leading decimal integer; while it is
// empty the comparisons with a number are never on.
bool IsComparisonOn(VariableComparison comparison, std::int32_t x, std::string_view valueText);

// The selection list of the internal-variable output page, in list order.
std::span<const VariableComparisonEntry> VariableComparisonList();

// The sentence the internal-variable output page shows for its fields.
std::string VariableOutputSummary(const std::string& variable, const std::string& comparisonKey,
                                  const std::string& value);

}  // namespace output
