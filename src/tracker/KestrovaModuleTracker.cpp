/*
 * Ties one board to its description plug-in and its saved configuration. The constructor reads the
 * board's product bytes and serial. Bind or Rebuild then loads the matching plug-in and inserts
 * the module item, a group item for each ports element and an item for each port, merging saved
 * names, flags and actions. BindWith sets per-call state (target tree, item map, rebuild flag,
 * event catalogue) around BindInto and clears it afterwards. Group types seen while binding decide
 * what Enable switches on, and the destructor turns scanning and outputs off again.
 */
#include "KestrovaModuleTracker.h"

#include "ActionItems.h"
#include "ConfigFile.h"
#include "ItemMap.h"
#include "ModulePlugin.h"
#include "ModuleTrackerHost.h"
#include "TreeKey.h"
#include "VariableStore.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"
#include "common/UserPrompts.h"
#include "common/Xml.h"
#include "device/KestrovaController.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace tracker {

namespace {

constexpr const char* kCategory = "moduleTracker";

// Maps a port type to its tree icon; any type not listed gets the group icon.
TreeImage PortImage(int portType) {
    switch (portType) {
    case 3: return TreeImage::DisplayPort;
    case 4: return TreeImage::OutputPort;
    case 5: case 6: case 7: case 8: case 12: return TreeImage::InputPort;
    default: return TreeImage::PortGroup;
    }
}

// Reads a description number; a missing attribute reads as 0.
int Number(const xmlNode* node, const char* name) { return xml::AttrInt(node, name); }

}  // namespace

CKestrovaModuleTracker::CKestrovaModuleTracker(IModuleTrackerHost& host, device::CKestrovaController* controller,
                                               int index)
    : mHost(host), mController(controller), mTimers(host.Variables(), host.Log()), mIndex(index) {
    // Only a null controller together with index -1 makes the virtual module, with fixed product
    // bytes and serial. A null controller with any other index keeps the 0xFF product bytes and an
    // empty serial.
    if (!controller && index == -1) {
        mVirtual = true;
        mProductHigh = 0xDE;
        mProductLow = 0xC8;
        mSerial = kVirtualSerial;
    } else if (controller) {
        controller->ReadBoardInfo(false);
        std::uint8_t high = 0xFF;
        std::uint8_t low = 0xFF;
        // The product bytes are kept only when the read succeeds; otherwise they stay 0xFF.
        if (controller->GetBoardProduct(&high, &low, 1, false)) {
            mProductHigh = high;
            mProductLow = low;
        }
        mSerial = controller->GetSerialNumber();
    }
    // Derived once here; BindInto quotes it in the tooltip when the plug-in cannot be loaded.
    mPluginFileName = ModulePluginFileName(mProductHigh, mProductLow);
}

CKestrovaModuleTracker::~CKestrovaModuleTracker() {
    // The text and the 500 ms pause are skipped after UnloadQuietly, or when ShowInSimulator is
    // false.
    if (!mQuietUnload && ShowInSimulator()) {
        mHost.DisplayText("Kestrova - Unloading " + ModuleName() + "...", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Timers stop before inputs and outputs are disabled. Then, with a controller, LEDs are
    // cleared and every port is set off. Without a controller only the timers stop.
    mTimers.StopAll();
    DisableInputsAndOutputs();
    if (mController) {
        mController->ClearLeds();
        mController->SetAllPorts(false);
    }
}

// The key uses the key class of port type 13 with zero numbers. That is the type BindInto gives a
// supported module's item.
std::string CKestrovaModuleTracker::ModuleKey() const { return MakeTreeKey(mSerial, KeyClassForPortType(13), 0, 0); }

bool CKestrovaModuleTracker::ShowInSimulator() const {
    const auto& settings = mHost.Settings();
    // All three must hold: the setting on, FSUIPC not disabled, and a live connection.
    return settings.GetBool("showloadingmessage") && !settings.GetBool("fsuipcdisabled") && mHost.FsuipcConnected();
}

TreeItemData CKestrovaModuleTracker::NewItemData(TreeHandle item, TreeHandle parent, const std::string& text,
                                                 const std::string& toolTip, const std::string& key,
                                                 std::int32_t portType, std::int32_t itemType) const {
    TreeItemData data;
    data.hTreeItem = item;
    data.hParentItem = parent;
    data.strItemDisplayName = text;
    data.strToolTip = toolTip;
    data.szModuleSerialNumber = mSerial;
    data.szConfigKey = key;
    // Packs the two product bytes; for example, high 0x12 and low 0x34 give 0x1234.
    data.nModuleProductID = (mProductHigh << 8) | mProductLow;
    data.nKSVDevice = mIndex;
    data.nType = portType;
    data.enumTreeItemType = itemType;
    return data;
}

std::string CKestrovaModuleTracker::ModuleName() const {
    std::lock_guard lock(mNameMutex);
    return mModuleName;
}

void CKestrovaModuleTracker::SetModuleName(std::string name) {
    std::lock_guard lock(mNameMutex);
    mModuleName = std::move(name);
}

// Only Rebuild sets mBindItems; otherwise, including outside any bind, items go to the host's map.
CItemMap& CKestrovaModuleTracker::BindItems() const { return mBindItems ? *mBindItems : mHost.Items(); }

void CKestrovaModuleTracker::InsertModuleItem(const std::string& name, const std::string& toolTip, std::int32_t portType,
                                              TreeImage image) {
    CConfigTree& tree = *mBindTree;
    const std::string key = ModuleKey();
    // The module item is sorted among its siblings under the tree's first item and registered
    // under the same key, so tree and map agree.
    mModuleItem = tree.InsertItem(mRoot, name, toolTip, image, CConfigTree::Position::Sorted, key);
    BindItems().Put(key, NewItemData(mModuleItem, mRoot, name, toolTip, key, portType, kItemModule));
    if (mRoot) tree.Expand(mRoot);
}

TreeHandle CKestrovaModuleTracker::Bind(const CConfigFile& config) { return Bind(config, mHost.Tree()); }

TreeHandle CKestrovaModuleTracker::Bind(const CConfigFile& config, CConfigTree& tree) {
    return BindWith(config, tree, nullptr, false);
}

TreeHandle CKestrovaModuleTracker::Rebuild(const CConfigFile& config, CConfigTree& tree, CItemMap& items, int index) {
    // Set before binding because NewItemData copies the index into every record.
    mIndex = index;
    return BindWith(config, tree, &items, true);
}

TreeHandle CKestrovaModuleTracker::BindWith(const CConfigFile& config, CConfigTree& tree, CItemMap* items,
                                            bool rebuilding) {
    // BindInto and its helpers read this per-bind state. It is reset below, so calls made outside
    // a bind see the host's map again.
    mBindTree = &tree;
    mBindItems = items;
    mRebuilding = rebuilding;
    mRoot = tree.FirstItem();
    // Fetched once, so every port's actions resolve against the same catalogue.
    mBindEvents = mHost.EventCatalogue();
    const TreeHandle module = BindInto(config);
    mBindTree = nullptr;
    mBindItems = nullptr;
    mRebuilding = false;
    mBindEvents = nullptr;
    return module;
}

TreeHandle CKestrovaModuleTracker::BindInto(const CConfigFile& config) {
    common::CLog& log = mHost.Log();
    std::string error;
    auto plugin = ModulePlugin::Load(mHost.PluginFolder(), mProductHigh, mProductLow, &error);
    // Without a plug-in the board still gets an unsupported item and map entry. The 0 return tells
    // the caller to destroy the tracker.
    if (!plugin) {
        char toolTip[512];
        std::snprintf(toolTip, sizeof toolTip, "Missing module support file (%s)", mPluginFileName.c_str());
        SetModuleName("Unsupported Module");
        log.WriteText(1, "moduletracker", toolTip);
        InsertModuleItem("Unsupported Module", toolTip, 0, TreeImage::ModuleUnsupported);
        return 0;
    }

    std::string name = "Unknown module";
    std::string toolTip;
    TreeImage image = TreeImage::Module;
    ModuleDescription description;
    // Without module info the name stays "Unknown module" and the tip stays empty.
    if (plugin->HasModuleInfo()) {
        description = plugin->ReadDescription();
        if (description.status != DescriptionStatus::Ok) {
            name = "Unknown module name";
            toolTip = "Unable to read required information from DLL -" + plugin->FileName();
            // Only a parse failure carries a code and line to log; any other failure gets a
            // generic message.
            if (description.status == DescriptionStatus::ParseFailed) {
                log.Write(3, kCategory, "Error %d reading module, line %d - %s\n", description.parseError.code,
                          description.parseError.line, description.parseError.message.c_str());
            } else {
                log.Write(3, kCategory, "Error retrieving configuration information from module.\n");
            }
        } else {
            const xmlNode* module = xml::FirstNode(description.document.get(), "/veltranelimited/kestrova/module");
            name = xml::AttrText(module, "name");
            toolTip = xml::AttrText(module, "tip");
            // Any name containing "Uninitialized" gets the uninitialised-module icon.
            if (name.find("Uninitialized") != std::string::npos) image = TreeImage::ModuleUninitialised;
            // A running board keeps the mode it scans in.
            if (xml::AttrInt(module, "swmode") == 2 && !mRebuilding) {
                log.Write(0, kCategory, "Switch mode detected.  Setting to 2\n");
                mSwitchMode = 2;
            }
        }
    }

    // A non-empty name saved for this serial overrides the plug-in's name. The virtual prefix is
    // added afterwards, so a saved "Panel" shows as "Virtual Panel".
    if (std::string configured = config.ModuleName(mSerial); !configured.empty()) name = configured;
    if (mVirtual) name = "Virtual " + name;
    SetModuleName(name);

    // Inserted even when the description could not be read, so the board still appears in the
    // tree.
    InsertModuleItem(name, toolTip, 13, image);
    // A board kept running across a reload is not loaded again.
    if (!mRebuilding) ShowLoading();

    // Groups come only from a description that was read successfully; each ports element under a
    // portgroup becomes one group.
    if (description.status == DescriptionStatus::Ok) {
        for (const xmlNode* group : xml::NodeSet(description.document.get(), "/veltranelimited/kestrova/module/portgroup/ports")) {
            BindGroup(group, config);
        }
    }
    plugin.reset();
    // A fresh binding leaves every port off; a rebuild keeps the running board's outputs as they
    // are.
    if (mController && !mRebuilding) mController->SetAllPorts(false);
    return mModuleItem;
}

void CKestrovaModuleTracker::ApplyGroupEffect(int groupType) {
    if (mRebuilding) return;  // the board and its flags are as the first binding left them
    // Types 2, 3 and 4 act on the board at once. Switch group types only set flags that Enable
    // reads later.
    switch (groupType) {
    case 2:
        if (mController) mController->EnableIic(true);
        break;
    case 3:
    case 4:
        if (mController) mController->EnableLeds(true);
        break;
    case 5: case 6: case 8: case 12:
        mHasSwitches = true;
        break;
    case 7:
        mHasSwitches = true;
        mHasLeds = true;
        break;
    default:
        break;
    }
}

void CKestrovaModuleTracker::BindGroup(const xmlNode* group, const CConfigFile& config) {
    const int groupType = Number(group, "type");
    ApplyGroupEffect(groupType);
    const std::string name = xml::AttrText(group, "name");
    // Group and port keys both take the key class of the group's type, each with its own
    // configkey.
    const std::string key = MakeTreeKey(mSerial, KeyClassForPortType(groupType), Number(group, "configkey"), 0);
    CConfigTree& tree = *mBindTree;
    const std::string toolTip = xml::AttrText(group, "tip");
    // Groups keep the plug-in's order, while the module item is sorted.
    TreeHandle item = tree.InsertItem(mModuleItem, name, toolTip, TreeImage::PortGroup, CConfigTree::Position::Last, key);
    BindItems().Put(key, NewItemData(item, mModuleItem, name, toolTip, key, groupType, kItemPortGroup));
    for (const xmlNode* port : xml::ChildElements(group, "port")) BindPort(port, item, groupType, config);
}

void CKestrovaModuleTracker::BindPort(const xmlNode* port, TreeHandle groupItem, int groupType,
                                      const CConfigFile& config) {
    TreeItemData data = NewItemData(0, groupItem, xml::AttrText(port, "name"), xml::AttrText(port, "tip"),
                                    MakeTreeKey(mSerial, KeyClassForPortType(groupType), Number(port, "configkey"), 0),
                                    groupType, kItemPort);

    // The record starts with the plug-in's name and tip. A saved entry then supplies the
    // description and flags, and a name if it has one.
    auto stored = config.Port(mSerial, data.szConfigKey);
    if (stored) {
        // An empty saved name keeps the plug-in's name.
        if (!stored->displayName.empty()) data.strItemDisplayName = stored->displayName;
        data.strDescription = stored->description;
        data.dwFlags = stored->flags;
    }

    auto& props = data.portProperties;
    // Sets the switch coordinates only when both attributes exist, so a port with only one of them
    // gets neither.
    auto both = [&](const char* x, const char* y) {
        if (xml::HasAttr(port, x) && xml::HasAttr(port, y)) {
            props[kPropSwitchX] = Number(port, x);
            props[kPropSwitchY] = Number(port, y);
        }
    };
    switch (groupType) {
    case 3:
        props[kPropStartSegment] = Number(port, "startsegment");
        props[kPropWidth] = Number(port, "width");
        props[kPropZeroPad] = Number(port, "zeroPad");
        // The blank value is set only from a non-empty saved attribute.
        if (stored && !stored->blankValue.empty()) props[kPropBlankValue] = xml::ParseDecimal(stored->blankValue);
        break;
    case 4:
        props[kPropLedSegment] = Number(port, "ledsegment");
        break;
    case 5:
        both("switchx", "switchy");
        props[kPropLedSegment] = Number(port, "ledsegment");
        break;
    case 6: case 12:
        // Only the exact text "yes" sets the reverse-tab property.
        if (xml::AttrText(port, "reversetab") == "yes") props[kPropReverseTab] = 1;
        break;
    case 8:
        both("switchx", "switchy");
        break;
    case 9: {
        int major = -1;
        int minor = -1;
        // Fields that sscanf cannot read stay -1: "2.5" gives 2 and 5, "3" gives 3 and -1, and a
        // missing attribute gives -1 and -1.
        std::sscanf(xml::AttrText(port, "dataline").c_str(), "%d.%d", &major, &minor);
        props[kPropDataLineMajor] = major;
        props[kPropDataLineMinor] = minor;
        break;
    }
    default:
        break;
    }

    CConfigTree& tree = *mBindTree;
    // Inserted after the saved name is merged, so the tree shows the configured name; the handle
    // is then written back into the record.
    TreeHandle item = tree.InsertItem(groupItem, data.strItemDisplayName, data.strToolTip, PortImage(groupType),
                                      CConfigTree::Position::Last, data.szConfigKey);
    data.hTreeItem = item;

    // Actions are read only for ports that have a saved entry.
    if (stored) {
        bool upgraded = false;
        data.actions = config.Actions(mSerial, data.szConfigKey, mBindEvents, &upgraded);
        // An upgraded resend action marks the port modified, and the user is told once for each
        // such port.
        if (upgraded) {
            data.bModified = true;
            mHost.Prompts().MessageBox(kResendUpgradeMessage, common::IUserPrompts::Icon::Information,
                                       common::IUserPrompts::Buttons::Ok);
        }
        // Action child items are built only after the port's item exists, since they hang under
        // it.
        RebuildActionItems(tree, item, data, &mHost.Variables());
    }
    const std::string key = data.szConfigKey;
    // The key is copied first because data is moved into the map.
    BindItems().Put(key, std::move(data));
}

void CKestrovaModuleTracker::ShowLoading() {
    const std::string text = "Kestrova - Loading " + ModuleName() + "...";
    mHost.Status().PostStatusText(common::kStatusInfo, text);
    // The status text is always posted; the simulator text only when ShowInSimulator holds.
    if (ShowInSimulator()) mHost.DisplayText(text, 5);
}

void CKestrovaModuleTracker::Enable() {
    // The flags set while binding decide what is enabled. The virtual module has no controller and
    // enables nothing.
    if (!mController) return;
    common::CLog& log = mHost.Log();
    if (mHasLeds) {
        log.Write(0, kCategory, "Enabling led's\n");
        mController->EnableLeds(true);
    }
    if (mHasSwitches) {
        log.Write(0, kCategory, "Enabling switch.  Mode flag = %s (%d)\n", mSwitchMode == 2 ? "true" : "false",
                  mSwitchMode);
        // Switch reports go to SwitchCallback on the board's read thread; the last argument is
        // true only for switch mode 2.
        mController->EnableSwitches(
            true,
            [this](const char* serial, int switchNumber, int state, void*) {
                return SwitchCallback(serial, switchNumber, state);
            },
            this, mSwitchMode == 2);
    }
}

void CKestrovaModuleTracker::DisableInputsAndOutputs() {
    if (!mController) return;
    common::CLog& log = mHost.Log();
    log.Write(0, kCategory, "Disabling switch input\n");
    mController->DisableSwitches();
    log.Write(0, kCategory, "Disabling led output\n");
    mController->EnableLeds(false);
}

void CKestrovaModuleTracker::ResetSwitchState() {
    // Only boards with switches log a reset, and only boards with a controller are asked to report
    // their switches again.
    if (!mHasSwitches) return;
    mHost.Log().Write(0, kCategory, "Resetting switch state on %s\n", ModuleName().c_str());
    if (mController) mController->RequestSwitchRefresh();
}


}  // namespace tracker
