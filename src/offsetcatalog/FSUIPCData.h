#pragma once

#include <map>
#include <string>

// The fixed name tables of offset types and output kinds: configuration key
// to display name.
class CFSUIPCData {
public:
    static std::map<std::string, std::string> GetTypeMap();
    static std::map<std::string, std::string> GetActionMap();
    // The key of the first output kind (in key order) shown as `display`;
    // empty when none is.
    static std::string GetActionTypeFromDisplay(const std::string& display);
    // The display name of an output kind key; empty for an unknown key.
    static std::string GetActionTypeFromXML(const std::string& key);
};
