#pragma once

#include "ConfigTree.h"
#include "DurationTimers.h"
#include "TreeItemData.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace device {
class CKestrovaController;
}

namespace tracker {

class CConfigFile;
class CItemMap;
class IModuleTrackerHost;

// One opened board: binds it to its description plug-in and the saved
// configuration, fills the configuration tree, switches LEDs and switch
// scanning on, and owns the per-board state of the switch dispatch.
class CKestrovaModuleTracker {
public:
    static constexpr const char* kVirtualSerial = "0BADFEED";

    // `controller` null and `index` -1 make the virtual module.
    CKestrovaModuleTracker(IModuleTrackerHost& host, device::CKestrovaController* controller, int index);
    virtual ~CKestrovaModuleTracker();
    CKestrovaModuleTracker(const CKestrovaModuleTracker&) = delete;
    CKestrovaModuleTracker& operator=(const CKestrovaModuleTracker&) = delete;

    // Builds the module's part of `tree` under its first item; the module
    // item, or 0 when the board has no plug-in (the caller then destroys the
    // tracker). The tree may be one being built away from the GUI thread.
    TreeHandle Bind(const CConfigFile& config, CConfigTree& tree);
    // The same into the host's tree.
    TreeHandle Bind(const CConfigFile& config);
    // For a board kept running across a reload: builds its part of `tree`
    // afresh, registering the items in `items` rather than the host's map.
    // The board, its scanning and the switch dispatch's state are left as
    // they are. `index` is its place among the controllers now.
    TreeHandle Rebuild(const CConfigFile& config, CConfigTree& tree, CItemMap& items, int index);
    void Enable();
    void ShowLoading();
    void DisableInputsAndOutputs();
    void ResetSwitchState();
    // The state each switch was last reported in; read once scanning is off.
    const std::map<int, int>& SwitchStates() const { return mSwitchStates; }
    // Before Enable: the states the board's previous tracker saw last. A
    // switch whose first report repeats its state there (held through a
    // reload) is not acted on again.
    void CarrySwitchStates(std::map<int, int> states) { mCarriedStates = std::move(states); }
    // Destruction leaves out the unloading text and its pause: the program
    // ends, and waiting on a simulator that may not answer serves nobody.
    void UnloadQuietly() { mQuietUnload = true; }

    device::CKestrovaController* Controller() const { return mController; }
    const std::string& SerialNumber() const { return mSerial; }
    std::string ModuleName() const;
    const std::string& PluginFileName() const { return mPluginFileName; }
    int SwitchMode() const { return mSwitchMode; }
    bool HasLeds() const { return mHasLeds; }
    bool HasSwitches() const { return mHasSwitches; }
    bool IsVirtual() const { return mVirtual; }
    TreeHandle ModuleItem() const { return mModuleItem; }
    std::string ModuleKey() const;

    // The switch callback: called on the board's switch read thread for
    // every changed switch; 1 to go on.
    int SwitchCallback(const char* serial, int switchNumber, int state);
    int SwitchChanged(int switchNumber, int state);
    int KeyMatrix_ProcessKeyChange(const TreeItemData& port, int state);
    int KeyMatrix_ProcessKeyChange_FSUIPC(const ActionRecord& action);
    int KeyMatrix_ProcessKeyChange_Internal(const ActionRecord& action, const std::string& portKey);
    int KeyMatrix_ProcessKeyChange_SimConnect(const ActionRecord& action);
    int KeyMatrix_ProcessKeyChange_KeyStroke(const ActionRecord& action);

    // Input-locate mode: pressing a switch selects its port in the tree.
    void SetInputLocate(bool on) { mInputLocate = on; }
    bool InputLocate() const { return mInputLocate; }

protected:
    IModuleTrackerHost& mHost;
    device::CKestrovaController* mController;  // not owned
    CDurationTimers mTimers;

private:
    TreeItemData NewItemData(TreeHandle item, TreeHandle parent, const std::string& text, const std::string& toolTip,
                             const std::string& key, std::int32_t portType, std::int32_t itemType) const;
    void InsertModuleItem(const std::string& name, const std::string& toolTip, std::int32_t portType, TreeImage image);
    TreeHandle BindWith(const CConfigFile& config, CConfigTree& tree, CItemMap* items, bool rebuilding);
    CItemMap& BindItems() const;
    void SetModuleName(std::string name);
    void BindGroup(const xmlNode* group, const CConfigFile& config);
    void BindPort(const xmlNode* port, TreeHandle groupItem, int groupType, const CConfigFile& config);
    void ApplyGroupEffect(int groupType);
    bool ShowInSimulator() const;

    int mIndex;
    TreeHandle BindInto(const CConfigFile& config);

    CConfigTree* mBindTree = nullptr;  // the tree Bind fills, only while it runs
    CItemMap* mBindItems = nullptr;    // where Rebuild registers the items; null: the host's map
    bool mRebuilding = false;          // while Rebuild runs
    EventLookup mBindEvents;           // the event catalogue, built once a Bind
    TreeHandle mRoot = 0;
    TreeHandle mModuleItem = 0;
    std::uint8_t mProductHigh = 0xFF;
    std::uint8_t mProductLow = 0xFF;
    std::string mPluginFileName;
    mutable std::mutex mNameMutex;  // guards mModuleName: a rebuild may rename a module whose board runs
    std::string mModuleName = "Unknown module";
    std::string mSerial;
    bool mVirtual = false;
    bool mHasLeds = false;
    bool mHasSwitches = false;
    int mSwitchMode = 1;
    std::atomic<bool> mInputLocate {false};
    bool mQuietUnload = false;
    // Touched only by this board's switch read thread (and before and after it runs).
    std::map<int, int> mSwitchStates;
    std::map<int, int> mCarriedStates;
    std::map<std::string, int> mLatchState;
    std::set<std::string> mResendGuard;
};

}  // namespace tracker
