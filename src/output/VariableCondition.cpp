/*
 * Evaluates an internal-variable output action. It reads the named variable from the shared store
 * and tests it with the action's comparison key and value text. On a 7-segment port, an on answer
 * writes the action's output data as the display text.
 */
#include "output/VariableCondition.h"

#include "output/OutputPortType.h"
#include "output/VariableComparison.h"
#include "tracker/TreeItemData.h"
#include "tracker/VariableStore.h"

namespace output {

CVariableCondition::CVariableCondition(const tracker::CVariableStore& variables) : mVariables(variables) {}

int CVariableCondition::Evaluate(const tracker::TreeItemData& port, const tracker::ActionRecord& action,
                                 OutputTexts& texts) const {
    const std::int32_t x = mVariables.GetVariable(action.strVariable);
    // An off answer returns before touching the texts, so an earlier display text survives.
    if (!IsComparisonOn(VariableComparisonFromKey(action.strVariableOperation), x, action.strValue)) return 0;
    if (port.nType == kPortSevenSegment) texts.display = action.strOutputData;
    return 1;
}

}  // namespace output
