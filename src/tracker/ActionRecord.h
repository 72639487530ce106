#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tracker {

// Action types as stored in the configuration file.
enum ActionType : std::int32_t {
    kActionKeys = 1,
    kActionKeysToWindowSwitch = 2,
    kActionKeysToWindowNoWait = 3,
    kActionKeysToWindowWait = 4,
    kActionKeysToWindowMagenta = 5,
    kActionKeysViaFsuipc = 6,
    kActionFsuipcInput = 7,
    kActionVariableInput = 8,
    kActionPmSystemsInput = 9,
    kActionFsuipcOutput = 10,
    kActionVariableOutput = 11,
    kActionPmSystemsOutput = 12,
    kActionAstInput = 16,
    kActionAstOutput = 17,
    kActionSimConnectInput = 18,
    kActionSimConnectOther = 19,
    kActionSimAvionicsFsuipcInput = 20,
    kActionSimAvionicsFsuipcOutput = 21,
    kActionSimAvionicsDirectInput = 22,
    kActionSimAvionicsDirectOutput = 23,
};

enum ActionDirection : std::int32_t {
    kDirectionUp = 0,    // "Up / Off": switch released
    kDirectionDown = 1,  // "Down / On": switch pressed
    kDirectionOutput = 2,
};

// Which group of fields an action type stores.
enum class ActionFields { None, Keystroke, Offset, Variable, Event };
ActionFields FieldsOfType(std::int32_t type);

// The label the configuration tree shows for a type ("Unknown" outside the table).
const char* ActionTypeLabel(std::int32_t type);
// "Up / Off", "Down / On", "Output"; "Unknown" otherwise.
const char* DirectionLabel(std::int32_t direction);

// One configured action. Every record holds every field; only the fields of
// its type are read from and written to the file.
struct ActionRecord {
    std::string strDisplayName;
    std::int32_t nType = 0;
    std::int32_t nDirection = 0;

    // Keystroke fields (types 1 to 6).
    std::string strTitle;
    std::string strClass;
    std::string strParentTitle;
    std::string strParentClass;
    std::string strFileName;
    std::string strMd5;
    std::string strScript;
    bool bRemote = false;
    std::string strRemoteHost;
    bool bLeaveFocus = false;

    // Offset fields (types 7, 9, 10, 12, 16, 17, 20, 21).
    std::string strOffsetName;
    std::int32_t nOffset = 0;
    std::string strOffsetOperation;
    std::int32_t nOffsetType = 0;
    std::int32_t nData = 0;
    std::int32_t nSleep = 0;
    std::int32_t nMin = 0;
    std::int32_t nMax = 0;
    bool bBit = false;
    std::string strCalculate;

    // Variable fields (types 8 and 11).
    std::string strVariable;
    std::string strVariableOperation;
    std::string strValue;
    std::string strOutputData;

    // Event fields (type 18). The id and description come from the event
    // catalogue when the action is read; only name and data are stored.
    std::string strEventName;
    std::string strEventData;
    std::int32_t nEventId = 0;
    std::string strEventDescription;

    bool operator==(const ActionRecord&) const = default;
};

// What the event catalogue knows of an event name (id 0: not in the catalogue).
struct EventEntry {
    std::int32_t id = 0;
    std::string name;
    std::string description;
};
using EventLookup = std::function<EventEntry(const std::string& name)>;

// Reads one `action` element. False when it has no `data` child (such an
// action is skipped). `upgraded` is set when the old resend form was changed.
bool ReadAction(const xmlNode* action, ActionRecord& record, const EventLookup& lookup, bool* upgraded);

// The actions of every `actions` list of a port `item`, in document order,
// skipping those without `data`. `upgraded` tells whether any was upgraded.
std::vector<ActionRecord> ReadActions(const xmlNode* item, const EventLookup& lookup, bool* upgraded);

// Appends an `action` element for `record` to `actions`.
xmlNode* WriteAction(xmlNode* actions, const ActionRecord& record);

// The message shown when an old resend action was changed while reading.
extern const char* const kResendUpgradeMessage;

}  // namespace tracker
