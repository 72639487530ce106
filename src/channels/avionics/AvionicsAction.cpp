#include "channels/avionics/AvionicsAction.h"

#include "channels/avionics/OffsetText.h"

#include <algorithm>

namespace avionics {

namespace {

std::optional<AvionicsActionFields> CommonFields(const ChooserItem& item) {
    const auto offset = ParseHexOffset(item.szOffset);
    if (!offset) return std::nullopt;
    AvionicsActionFields fields;
    fields.szName = item.szName;
    fields.nOffset = static_cast<int>(*offset);
    fields.nOffsetType = OffsetTypeCode(item.szType);
    return fields;
}

std::optional<AvionicsActionFields> PmSystemsFields(const ChooserItem& item) {
    auto fields = CommonFields(item);
    if (!fields) return std::nullopt;
    fields->bBit = item.nValue != -1;
    fields->nData = fields->bBit ? item.nValue : 0;
    fields->szCalculate = item.szConversion;
    return fields;
}

// Aircraft Simulation Technology and Sim-Avionics: the item's value (switch
// identifier or light bit) is the action's data.
std::optional<AvionicsActionFields> PackageFields(const ChooserItem& item, bool bit, const char* operation) {
    auto fields = CommonFields(item);
    if (!fields) return std::nullopt;
    fields->nData = item.nValue;
    fields->bBit = bit;
    fields->szOperation = operation;
    return fields;
}

}  // namespace

std::optional<AvionicsActionFields> SwitchInputAction(const ChooserItem& item) { return PackageFields(item, false, "setvalue"); }

std::optional<AvionicsActionFields> LightOutputAction(const ChooserItem& item) { return PackageFields(item, true, "bit"); }

std::vector<std::string> PmSystemsInputOperations(bool bitVariable) {
    if (bitVariable) return {"setbit", "resetbit", "togglebit"};
    return {"inc", "dec", "setvalue"};
}

std::optional<AvionicsActionFields> PmSystemsInputAction(const ChooserItem& item, const std::string& currentOperation) {
    auto fields = PmSystemsFields(item);
    if (!fields) return std::nullopt;
    const auto operations = PmSystemsInputOperations(fields->bBit);
    const bool offered = std::find(operations.begin(), operations.end(), currentOperation) != operations.end();
    fields->szOperation = offered ? currentOperation : operations.front();
    return fields;
}

std::optional<AvionicsActionFields> PmSystemsOutputAction(const ChooserItem& item, const std::string& currentOperation) {
    auto fields = PmSystemsFields(item);
    if (!fields) return std::nullopt;
    fields->szOperation = currentOperation;
    return fields;
}

}  // namespace avionics
