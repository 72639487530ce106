#pragma once

#include "output/OutputTexts.h"

namespace tracker {
class CVariableStore;
struct ActionRecord;
struct TreeItemData;
}  // namespace tracker

namespace output {

// The condition of an internal-variable output action: compares the
// variable (a missing one reads as -1) with the action's `value`.
class CVariableCondition {
public:
    explicit CVariableCondition(const tracker::CVariableStore& variables);

    // 1 on, 0 off. On a 7-segment port an answer of 1 puts the action's
    // `outputdata` into the display slot, replacing what it held.
    int Evaluate(const tracker::TreeItemData& port, const tracker::ActionRecord& action, OutputTexts& texts) const;

private:
    const tracker::CVariableStore& mVariables;
};

}  // namespace output
