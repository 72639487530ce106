/*
 * Maps the comparison keys of a variable condition to VariableComparison values, decides whether a
 * variable's value switches an output on, and builds the sentence the internal-variable output
 * page shows. Two parallel tables are read by the same index: one holds keys, texts and symbols,
 * the other enum values in the same order, so a key found at index i stands for
 * kComparisonValues[i]. Reordering or extending one table without the other would pair keys with
 * the wrong comparison.
 */
#include "output/VariableComparison.h"

#include "output/LeadingInteger.h"

#include <array>

namespace output {

namespace {

// Yes and No carry an empty symbol because the summary returns their text alone; On and Off carry
// "?" for the sentence.
constexpr std::array<VariableComparisonEntry, 10> kComparisons{{
    {"yes", "Always on", ""},
    {"no", "Always off", ""},
    {"on", "On", "?"},
    {"off", "Off", "?"},
    {"eq", "Equal", "=="},
    {"neq", "Not equal", "!="},
    {"gt", "Greater than", ">"},
    {"lt", "Less than", "<"},
    {"gte", "Greater than or equal", ">="},
    {"lte", "Less than or equal", "<="},
}};

// Same order as kComparisons.
constexpr std::array<VariableComparison, 10> kComparisonValues{
    VariableComparison::Yes,     VariableComparison::No,       VariableComparison::On,
    VariableComparison::Off,     VariableComparison::Equal,    VariableComparison::NotEqual,
    VariableComparison::Greater, VariableComparison::Less,     VariableComparison::GreaterEqual,
    VariableComparison::LessEqual,
};

}  // namespace

// A linear scan with exact, case-sensitive matching, so "EQ", "" or any unlisted key ends at
// Unknown.
VariableComparison VariableComparisonFromKey(std::string_view key) {
    for (std::size_t i = 0; i < kComparisons.size(); ++i) {
        if (key == kComparisons[i].key) return kComparisonValues[i];
    }
    return VariableComparison::Unknown;
}

bool IsComparisonOn(VariableComparison comparison, std::int32_t x, std::string_view valueText) {
    switch (comparison) {
    case VariableComparison::Yes: return true;
    case VariableComparison::On: return x == 1;
    case VariableComparison::Off: return x == 0;
    case VariableComparison::No:
    case VariableComparison::Unknown: return false;
    default: break;
    }
    // An empty value text never matches, although LeadingInteger("") reads as 0, so "eq" with no
    // value stays off even when x is 0.
    if (valueText.empty()) return false;
    // Only the leading decimal integer counts: "5 apples" gives 5, "12.7" gives 12.
    const std::int32_t n = LeadingInteger(valueText);
    switch (comparison) {
    case VariableComparison::Equal: return x == n;
    case VariableComparison::NotEqual: return x != n;
    case VariableComparison::Greater: return x > n;
    case VariableComparison::Less: return x < n;
    case VariableComparison::GreaterEqual: return x >= n;
    case VariableComparison::LessEqual: return x <= n;
    default: return false;
    }
}

std::span<const VariableComparisonEntry> VariableComparisonList() { return kComparisons; }

std::string VariableOutputSummary(const std::string& variable, const std::string& comparisonKey,
                                  const std::string& value) {
    // Unknown is in neither table, so an unknown key never matches in the loop and ends at the
    // invalid message.
    const VariableComparison comparison = VariableComparisonFromKey(comparisonKey);
    for (std::size_t i = 0; i < kComparisons.size(); ++i) {
        if (kComparisonValues[i] != comparison) continue;
        if (comparison == VariableComparison::Yes || comparison == VariableComparison::No) return kComparisons[i].text;
        // Every comparison other than Yes and No, including On and Off, needs both a variable name
        // and a value. Example: "Gear", "gt", "5" gives "When the variable Gear is > 5 the output
        // will be on."
        if (variable.empty() || value.empty()) break;
        return "When the variable " + variable + " is " + kComparisons[i].symbol + " " + value +
               " the output will be on.";
    }
    return "Invalid options, please correct";
}

}  // namespace output
