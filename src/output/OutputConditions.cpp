/*
 * Sends each action to the offset or the variable condition by its action type, and owns the
 * shared value reader and moving history. EvaluatePort combines the answers of a port's actions.
 * ForEachOffsetRead lists the same reads in advance, and the disable options apply to both, so the
 * two stay in step.
 */
#include "output/OutputConditions.h"

#include "tracker/ActionRecord.h"
#include "tracker/TreeItemData.h"

namespace output {

namespace {

// The action types whose condition reads an FSUIPC offset.
bool IsOffsetAction(std::int32_t type) {
    return type == tracker::kActionFsuipcOutput || type == tracker::kActionPmSystemsOutput ||
           type == tracker::kActionAstOutput || type == tracker::kActionSimAvionicsFsuipcOutput;
}

}  // namespace

// Members are built in their declaration order: mHistory and mReader come before mOffsetCondition,
// which holds references to both.
COutputConditions::COutputConditions(IOffsetReader& reader, const tracker::CVariableStore& variables,
                                     common::IStatusSink& status, common::CLog& log, Options options)
    : mOptions(options),
      mReader(reader, status, log),
      mOffsetCondition(mReader, mHistory),
      mVariableCondition(variables) {}

int COutputConditions::EvaluateAction(const tracker::TreeItemData& port, const tracker::ActionRecord& action,
                                      OutputTexts& texts) {
    if (IsOffsetAction(action.nType)) {
        // When offsets are disabled, the answer is -1 and no read is made.
        return mOptions.fsuipcDisabled ? -1 : mOffsetCondition.Evaluate(port, action, texts);
    }
    switch (action.nType) {
    case tracker::kActionVariableOutput: return mVariableCondition.Evaluate(port, action, texts);
    // When Flight Simulator actions are enabled they answer 0, which is off.
    case tracker::kActionSimConnectOther: return mOptions.simConnectDisabled ? -1 : 0;
    default: return -1;
    }
}

bool COutputConditions::EvaluatePort(const tracker::TreeItemData& port, OutputTexts& texts,
                                     const std::function<bool()>& keepGoing) {
    bool on = false;
    for (const auto& action : port.actions) {
        // The check runs before each action; an empty function lets every action run.
        if (keepGoing && !keepGoing()) break;
        // Answers 0 and -1 leave `on` unchanged; there is no break after a 1, so later actions
        // still update their history.
        if (EvaluateAction(port, action, texts) == 1) on = true;
    }
    return on;
}

void COutputConditions::ForEachOffsetRead(
    const tracker::TreeItemData& port, const std::function<void(std::uint32_t offset, std::uint32_t size)>& read) const {
    // Matches EvaluateAction, which reads nothing while offsets are disabled.
    if (mOptions.fsuipcDisabled) return;
    for (const auto& action : port.actions) {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        // Non-offset actions, offset 0 and unknown types are skipped, the same as in Evaluate.
        if (IsOffsetAction(action.nType) && COffsetCondition::ReadOf(action, offset, size)) read(offset, size);
    }
}

}  // namespace output
