#pragma once

#include <string>

// The FSUIPC condition of a logic processor as the wizard states it to the
// user: which value fields a condition asks for, and the sentence it makes.

struct ConditionLabels {
    std::string first;   // empty: the field is not asked for
    std::string second;
};

// The labels of the two value fields for an output-kind key ("bit",
// "valuerangeon", ...); "Data 1:" and "Data 2:" while none is chosen.
ConditionLabels ConditionValueLabels(const std::string& conditionKey);

struct ConditionAnswers {
    std::string offset;
    std::string typeDisplay;   // "Word", "Float64", ...
    std::string conditionKey;  // empty while none is chosen
    std::string value1;
    std::string value2;
};

inline constexpr const char* kConditionIncomplete = "This part of the instruction set is incomplete";

// "When the FSUIPC offset 0BC0 (Word) has a value of 5, this instruction set
// will execute." once offset, type, condition and every asked value are
// given; kConditionIncomplete until then.
std::string ConditionSentence(const ConditionAnswers& answers);
bool ConditionComplete(const ConditionAnswers& answers);
