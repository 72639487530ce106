#pragma once

#include "ActionRecord.h"

#include <filesystem>
#include <string>

namespace common {
class CLog;
class CSettings;
class IStatusSink;
class IUserPrompts;
}  // namespace common

namespace tracker {

class CConfigTree;
class CItemMap;
class CVariableStore;

// What a module tracker needs of the main frame. The frame implements it;
// tests use a small fake.
class IModuleTrackerHost {
public:
    virtual ~IModuleTrackerHost() = default;

    virtual common::CSettings& Settings() = 0;
    virtual common::CLog& Log() = 0;
    virtual common::IStatusSink& Status() = 0;
    virtual common::IUserPrompts& Prompts() = 0;
    virtual CItemMap& Items() = 0;
    virtual CVariableStore& Variables() = 0;
    // The configuration tree; GUI thread only.
    virtual CConfigTree& Tree() = 0;
    // Where the board description plug-ins are (the program folder).
    virtual std::filesystem::path PluginFolder() = 0;
    // Looks SimConnect event names up in the event catalogue.
    virtual EventLookup EventCatalogue() = 0;

    // The FSUIPC writer: whether it is connected, and a text shown in the
    // simulator for some seconds. Both do nothing without a writer.
    virtual bool FsuipcConnected() = 0;
    virtual void DisplayText(const std::string& text, int seconds) = 0;
};

}  // namespace tracker
