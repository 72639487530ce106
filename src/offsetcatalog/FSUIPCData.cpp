/*
 * Fixed tables pair configuration keys with display names for offset types and output kinds, with
 * lookups in both directions over the output kind table.
 */
#include "offsetcatalog/FSUIPCData.h"

std::map<std::string, std::string> CFSUIPCData::GetTypeMap() {
    return {
        {"byte", "Byte"},         {"word", "Word"},         {"longword", "LongWord"}, {"shortint", "ShortInt"},
        {"smallint", "SmallInt"}, {"longint", "LongInt"},   {"float64", "Float64"},   {"unknown", "Unknown"},
    };
}

std::map<std::string, std::string> CFSUIPCData::GetActionMap() {
    return {
        {"bit", "Bit"},
        {"valueon", "Value - On"},
        {"valueoff", "Value - Off"},
        {"value", "Value - On/Off"},
        {"valueoffoff", "Value - Off/Off"},
        {"valueonon", "Value - On/On"},
        {"valuerangeon", "Value - Range On"},
        {"valuerangeoff", "Value - Range Off"},
        {"valuemoving", "Moving"},
        {"valuedata", "Value"},
    };
}

// Each call builds the map afresh and compares whole strings, case included.
std::string CFSUIPCData::GetActionTypeFromDisplay(const std::string& display) {
    for (const auto& [key, shown] : GetActionMap()) {
        if (shown == display) return key;
    }
    return {};
}

// This is an exact, case-sensitive key lookup; for example, "value" gives "Value - On/Off".
std::string CFSUIPCData::GetActionTypeFromXML(const std::string& key) {
    const auto map = GetActionMap();
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}
