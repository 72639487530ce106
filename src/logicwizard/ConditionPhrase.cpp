/*
 * Turns a condition key into the labels of its two value fields and into the sentence that states
 * the whole condition. One fixed table holds a row per key, searched in order by Find. A missing
 * row stands for both "none chosen" and an unknown key. ConditionComplete checks that offset, type
 * and every value the row asks for are given. ConditionSentence runs that check first, so it can
 * rely on the row existing when it fills the phrase.
 */
#include "ConditionPhrase.h"

#include <array>
#include <string_view>

namespace {

struct ConditionRow {
    std::string_view key;
    std::string_view first;
    std::string_view second;
    std::string_view phrase;  // %1 and %2 stand for the two values
};

// An empty first or second label means that value is not asked for. "value" and "valueon" share
// labels and phrase. "valuedata" has an empty phrase, so its sentence goes straight from the type
// to the ending.
constexpr std::array kConditions {
    ConditionRow {"bit", "Bit:", "", " has bit %1 set"},
    ConditionRow {"value", "Value On:", "", " has a value of %1"},
    ConditionRow {"valueon", "Value On:", "", " has a value of %1"},
    ConditionRow {"valueoff", "Value Off:", "", " does not have a value of %1"},
    ConditionRow {"valueoffoff", "Value Off 1:", "Value Off 2:", " does not have a value of %1 or %2"},
    ConditionRow {"valueonon", "Value On 1:", "Value On 2:", " has a value of %1 or %2"},
    ConditionRow {"valuerangeon", "Range Begin:", "Range End:", " is between the values of %1 and %2"},
    ConditionRow {"valuerangeoff", "Range Begin:", "Range End:", " is not between the values of %1 and %2"},
    ConditionRow {"valuemoving", "", "", " is moving / changing"},
    ConditionRow {"valuedata", "", "", ""},
};

const ConditionRow* Find(const std::string& key) {
    for (const ConditionRow& row : kConditions) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

// Only "%1" and "%2" are replaced; any other '%', including a trailing one, is copied as is.
// Example: " has a value of %1 or %2" with "1" and "2" gives " has a value of 1 or 2".
std::string Fill(std::string_view phrase, const std::string& value1, const std::string& value2) {
    std::string text;
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        if (phrase[i] == '%' && i + 1 < phrase.size() && (phrase[i + 1] == '1' || phrase[i + 1] == '2')) {
            text += phrase[i + 1] == '1' ? value1 : value2;
            ++i;
        } else {
            text += phrase[i];
        }
    }
    return text;
}

}  // namespace

ConditionLabels ConditionValueLabels(const std::string& conditionKey) {
    const ConditionRow* row = Find(conditionKey);
    if (!row) return {"Data 1:", "Data 2:"};
    return {std::string(row->first), std::string(row->second)};
}

bool ConditionComplete(const ConditionAnswers& answers) {
    const ConditionRow* row = Find(answers.conditionKey);
    // An unknown key fails here just as an empty one does.
    if (!row || answers.offset.empty() || answers.typeDisplay.empty()) return false;
    // A value is required only where its label is non-empty. For example, "valuerangeon" with
    // value2 empty returns false.
    if (!row->first.empty() && answers.value1.empty()) return false;
    if (!row->second.empty() && answers.value2.empty()) return false;
    return true;
}

std::string ConditionSentence(const ConditionAnswers& answers) {
    if (!ConditionComplete(answers)) return kConditionIncomplete;
    // The row cannot be null here, because ConditionComplete above already found it.
    const ConditionRow* row = Find(answers.conditionKey);
    return "When the FSUIPC offset " + answers.offset + " (" + answers.typeDisplay + ")" +
           Fill(row->phrase, answers.value1, answers.value2) + ", this instruction set will execute.";
}
