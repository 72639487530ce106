#include "output/OutputConditions.h"

#include "tracker/ActionRecord.h"
#include "tracker/TreeItemData.h"

namespace output {

COutputConditions::COutputConditions(IOffsetReader& reader, const tracker::CVariableStore& variables,
                                     common::IStatusSink& status, common::CLog& log, Options options)
    : mOptions(options),
      mReader(reader, status, log),
      mOffsetCondition(mReader, mHistory),
      mVariableCondition(variables) {}

int COutputConditions::EvaluateAction(const tracker::TreeItemData& port, const tracker::ActionRecord& action,
                                      OutputTexts& texts) {
    switch (action.nType) {
    case tracker::kActionFsuipcOutput:
    case tracker::kActionPmSystemsOutput:
    case tracker::kActionAstOutput:
    case tracker::kActionSimAvionicsFsuipcOutput:
        return mOptions.fsuipcDisabled ? -1 : mOffsetCondition.Evaluate(port, action, texts);
    case tracker::kActionVariableOutput: return mVariableCondition.Evaluate(port, action, texts);
    case tracker::kActionSimConnectOther: return mOptions.simConnectDisabled ? -1 : 0;
    default: return -1;
    }
}

bool COutputConditions::EvaluatePort(const tracker::TreeItemData& port, OutputTexts& texts,
                                     const std::function<bool()>& keepGoing) {
    bool on = false;
    for (const auto& action : port.actions) {
        if (keepGoing && !keepGoing()) break;
        if (EvaluateAction(port, action, texts) == 1) on = true;
    }
    return on;
}

}  // namespace output
