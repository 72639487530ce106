#pragma once

#include "ActionRecord.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tracker {

// Handle of a node of the configuration tree; 0 is no node.
using TreeHandle = std::uint32_t;

// Kinds of tree nodes (`enumTreeItemType`).
enum TreeItemType : std::int32_t {
    kItemRoot = 1,
    kItemModule = 2,
    kItemPortGroup = 3,
    kItemPort = 4,
    kItemAction = 5,
    kItemMonitorFsuipc = 6,
    kItemMonitorVariables = 7,
    kItemMonitorSimConnect = 8,
    kItemLogicProcessors = 10,  // no tree node; the window opens its page from the View menu
    kItemMissingModule = 21,
};

// The item keys of the monitor entries below the boards.
inline constexpr const char* kKeyMonitorFsuipc = "80080001";
inline constexpr const char* kKeyMonitorVariables = "80080003";
inline constexpr const char* kKeyMonitorSimConnect = "80080004";

// Port properties read from a board description, by number.
enum PortProperty : std::int32_t {
    kPropStartSegment = 0,
    kPropWidth = 1,
    kPropZeroPad = 2,
    kPropDataLineMinor = 3,
    kPropDataLineMajor = 4,
    kPropLedSegment = 6,
    kPropReverseTab = 7,
    kPropSwitchX = 8,
    kPropSwitchY = 9,
    kPropBlankValue = 16,
};

// Port flags.
enum PortFlags : std::uint32_t {
    kFlagFlashFast = 0x01,
    kFlagFlashSlow = 0x02,
    kFlagInverted = 0x04,
    kFlagVirtualToggle = 0x08,
    kFlagBlankWhenValue = 0x10,
};

// The record behind every node of the configuration tree.
struct TreeItemData {
    TreeHandle hTreeItem = 0;
    std::string strItemDisplayName;
    bool bModified = false;
    std::string strToolTip;
    std::string szModuleSerialNumber;
    std::string szConfigKey;
    std::int32_t nModuleProductID = 0;
    std::int32_t nKSVDevice = 0;
    std::int32_t nCurrentViewStyle = 0;
    std::int32_t nType = 0;
    std::map<std::int32_t, std::int32_t> portProperties;
    std::vector<ActionRecord> actions;
    TreeHandle hParentItem = 0;
    std::int32_t enumTreeItemType = 0;
    bool bFSAssignedDevice = false;
    bool bIdentify = false;
    std::string strDescription;
    std::uint32_t dwFlags = 0;

    // A property, or `fallback` when the description did not give it.
    std::int32_t Property(std::int32_t number, std::int32_t fallback = -1) const {
        auto it = portProperties.find(number);
        return it == portProperties.end() ? fallback : it->second;
    }
    bool IsPort() const { return nType >= 3 && nType <= 9 && enumTreeItemType == kItemPort; }
};

}  // namespace tracker
