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

namespace channels {
class IKeystrokeBackend;
class SimConnectClient;
}  // namespace channels
namespace fsuipc {
class CFSUIPCWriter;
}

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

    // Used by the switch dispatch, on the boards' switch read threads.
    // The writer and the SimConnect client may be absent (null).
    virtual fsuipc::CFSUIPCWriter* FsuipcWriter() = 0;
    virtual channels::SimConnectClient* SimConnect() = 0;
    // Where keystroke actions are typed (never null: a null back end without a display).
    virtual channels::IKeystrokeBackend& KeystrokeBackend() = 0;
    // Asks every board to report all its switches once more; 0 when another resend runs.
    virtual int ResendSwitchStates() = 0;
    // Every LED of every board on or off.
    virtual void LedTest(bool on) = 0;
    // Selects a port in the tree, from any thread (the GUI thread does it).
    virtual void LocateItem(const std::string& key) = 0;
};

}  // namespace tracker
