#pragma once

#include "output/OutputTexts.h"

#include <cstdint>

namespace tracker {
struct ActionRecord;
struct TreeItemData;
}  // namespace tracker

namespace output {

class CMovingHistory;
class CValueReader;

// The condition of an offset output action (FSUIPC, pmSystems, Aircraft
// Simulation Technology, Sim-Avionics FSUIPC): reads the offset, runs the
// expression and compares by the action's output kind.
class COffsetCondition {
public:
    COffsetCondition(CValueReader& reader, CMovingHistory& history);

    // 1 on, 0 off, -1 no answer (the read failed or the type is unknown).
    // A 7-segment port answers 1 whenever the read succeeds and takes the
    // calculated text and the value text into the empty slots of `texts`.
    int Evaluate(const tracker::TreeItemData& port, const tracker::ActionRecord& action, OutputTexts& texts);

    // The one read Evaluate makes for `action`: false when it reads nothing
    // (offset 0, Unknown or out-of-range type).
    static bool ReadOf(const tracker::ActionRecord& action, std::uint32_t& offset, std::uint32_t& size);

private:
    CValueReader& mReader;
    CMovingHistory& mHistory;
};

}  // namespace output
