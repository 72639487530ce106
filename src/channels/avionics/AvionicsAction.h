#pragma once

#include "channels/avionics/ChooserItem.h"

#include <optional>
#include <string>
#include <vector>

namespace avionics {

// The FSUIPC action fields a chosen avionics variable fills; the rest of the
// action stays as the page has it.
struct AvionicsActionFields {
    std::string szName;
    int nOffset = 0;
    std::string szOperation;
    int nOffsetType = 0;
    int nData = 0;
    bool bBit = false;
    std::string szCalculate;
};

// Aircraft Simulation Technology and Sim-Avionics: a switch writes its
// identifier into the offset ("setvalue"); a light follows one bit ("bit").
// Nothing when the item's offset is not hexadecimal.
std::optional<AvionicsActionFields> SwitchInputAction(const ChooserItem& item);
std::optional<AvionicsActionFields> LightOutputAction(const ChooserItem& item);

// The input operations offered for a pmSystems variable: bit operations for
// a bit variable, value operations otherwise.
std::vector<std::string> PmSystemsInputOperations(bool bitVariable);

// pmSystems: the bit flag and data follow the bit (data 0 for a value, which
// the user then enters), the conversion becomes the calculation. An input
// keeps `currentOperation` when the new list offers it, else takes the
// list's first; an output keeps it as it is.
std::optional<AvionicsActionFields> PmSystemsInputAction(const ChooserItem& item, const std::string& currentOperation);
std::optional<AvionicsActionFields> PmSystemsOutputAction(const ChooserItem& item, const std::string& currentOperation);

}  // namespace avionics
