#pragma once

#include "output/MovingHistory.h"
#include "output/OffsetCondition.h"
#include "output/OutputTexts.h"
#include "output/ValueReader.h"
#include "output/VariableCondition.h"

#include <cstdint>
#include <functional>

namespace common {
class CLog;
class IStatusSink;
}  // namespace common

namespace tracker {
class CVariableStore;
struct ActionRecord;
struct TreeItemData;
}  // namespace tracker

namespace output {

class IOffsetReader;

// Decides, action by action, whether an output port is on and what a
// 7-segment port shows. The output worker owns one and asks it for every
// port of each read pass, on its read thread.
class COutputConditions {
public:
    struct Options {
        bool fsuipcDisabled = false;      // offset-sourced actions give no answer
        bool simConnectDisabled = false;  // Flight Simulator actions give no answer
    };

    COutputConditions(IOffsetReader& reader, const tracker::CVariableStore& variables, common::IStatusSink& status,
                      common::CLog& log, Options options);
    COutputConditions(const COutputConditions&) = delete;
    COutputConditions& operator=(const COutputConditions&) = delete;

    // 1 on, 0 off, -1 no answer, by the action's type: offset conditions for
    // FSUIPC, pmSystems, Aircraft Simulation Technology and Sim-Avionics
    // FSUIPC outputs, the variable condition for internal-variable outputs,
    // 0 for Flight Simulator outputs, -1 for every other type.
    int EvaluateAction(const tracker::TreeItemData& port, const tracker::ActionRecord& action, OutputTexts& texts);

    // On when any action answers 1; every action is asked, in order, so the
    // moving histories stay current. Stops early once `keepGoing` says no.
    bool EvaluatePort(const tracker::TreeItemData& port, OutputTexts& texts,
                      const std::function<bool()>& keepGoing = {});

    // Calls `read` (offset, size) for every offset read that EvaluatePort
    // makes for `port`, in the same order, so the reads can be taken
    // together before the port is evaluated.
    void ForEachOffsetRead(const tracker::TreeItemData& port,
                           const std::function<void(std::uint32_t offset, std::uint32_t size)>& read) const;

    // Every "valuemoving" condition counts as moving at its next evaluation.
    void ForgetMovingHistory() { mHistory.Clear(); }

private:
    Options mOptions;
    CMovingHistory mHistory;
    CValueReader mReader;
    COffsetCondition mOffsetCondition;
    CVariableCondition mVariableCondition;
};

}  // namespace output
