#include "ActionRecord.h"

#include "VariableStore.h"

#include "common/Xml.h"

namespace tracker {

const char* const kResendUpgradeMessage =
    "The switch configured for resending current switch state has updated.\n"
    "You will be prompted during exit to save your configuration.\n";

ActionFields FieldsOfType(std::int32_t type) {
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return ActionFields::Keystroke;
    case 7: case 9: case 10: case 12: case 16: case 17: case 20: case 21:
        return ActionFields::Offset;
    case 8: case 11:
        return ActionFields::Variable;
    case 18:
        return ActionFields::Event;
    default:
        return ActionFields::None;
    }
}

const char* ActionTypeLabel(std::int32_t type) {
    switch (type) {
    case 1: return "Keys";
    case 2: return "Keys to window (Switch)";
    case 3: return "Keys to window (No Wait)";
    case 4: return "Keys to window (wait)";
    case 5: return "Keys to window (Project Magenta)";
    case 6: return "Keys to FS vis FSUIPC";
    case 7: case 10: return "FSUIPC";
    case 8: case 11: return "Internal variable";
    case 9: case 12: return "pmSystems";
    case 16: case 17: return "Aircraft Simulation Technology";
    case 18: case 19: return "Flight Simulator";
    case 20: case 21: return "Sim-Avionics FSUIPC";
    case 22: case 23: return "Sim-Avionics Direct";
    default: return "Unknown";
    }
}

const char* DirectionLabel(std::int32_t direction) {
    switch (direction) {
    case kDirectionUp: return "Up / Off";
    case kDirectionDown: return "Down / On";
    case kDirectionOutput: return "Output";
    default: return "Unknown";
    }
}

bool ReadAction(const xmlNode* action, ActionRecord& record, const EventLookup& lookup, bool* upgraded) {
    if (upgraded) *upgraded = false;
    const xmlNode* data = xml::ChildElement(action, "data");
    if (!data) return false;

    record = ActionRecord {};
    record.strDisplayName = xml::AttrText(action, "displayname");
    record.nType = xml::AttrInt(action, "type");
    record.nDirection = xml::AttrInt(action, "direction");

    switch (FieldsOfType(record.nType)) {
    case ActionFields::Keystroke:
        record.strTitle = xml::AttrText(data, "title");
        record.strClass = xml::AttrText(data, "class");
        record.strParentTitle = xml::AttrText(data, "parenttitle");
        record.strParentClass = xml::AttrText(data, "parentclass");
        record.strFileName = xml::AttrText(data, "filename");
        record.strMd5 = xml::AttrText(data, "md5");
        record.strScript = xml::NodeText(data);
        record.bRemote = xml::AttrFlag(data, "remote");
        record.strRemoteHost = xml::AttrText(data, "remotehost");
        record.bLeaveFocus = xml::AttrFlag(data, "leavefocus");
        break;
    case ActionFields::Offset:
        record.strOffsetName = xml::AttrText(data, "name");
        record.nOffset = xml::AttrInt(data, "offset");
        record.strOffsetOperation = xml::AttrText(data, "opp");
        record.nOffsetType = xml::AttrInt(data, "offsettype");
        record.nData = xml::AttrInt(data, "data");
        record.nSleep = xml::AttrInt(data, "sleep");
        record.nMin = xml::AttrInt(data, "min");
        record.nMax = xml::AttrInt(data, "max");
        record.bBit = xml::AttrFlag(data, "bit");
        record.strCalculate = xml::AttrText(data, "calculate");
        break;
    case ActionFields::Variable:
        record.strVariable = xml::AttrText(data, "variable");
        record.strVariableOperation = xml::AttrText(data, "opp");
        record.strValue = xml::AttrText(data, "value");
        record.strOutputData = xml::AttrText(data, "outputdata");
        // The resend switch used to toggle; it now asks once and resets itself.
        if (record.strVariable == CVariableStore::kResendSwitchStates && record.strVariableOperation == "toggle") {
            record.strVariableOperation = "set";
            record.strValue = "1";
            if (upgraded) *upgraded = true;
        }
        break;
    case ActionFields::Event: {
        std::string name = xml::AttrText(data, "name");
        EventEntry entry = lookup ? lookup(name) : EventEntry {};
        record.nEventId = entry.id;
        record.strEventDescription = entry.description;
        // A name the catalogue does not know is kept, so saving never drops it.
        record.strEventName = entry.id != 0 ? entry.name : name;
        record.strEventData = xml::AttrText(data, "data");
        break;
    }
    case ActionFields::None:
        break;
    }
    return true;
}

std::vector<ActionRecord> ReadActions(const xmlNode* item, const EventLookup& lookup, bool* upgraded) {
    if (upgraded) *upgraded = false;
    std::vector<ActionRecord> actions;
    for (const xmlNode* list : xml::ChildElements(item, "actions")) {
        for (const xmlNode* node : xml::ChildElements(list, "action")) {
            ActionRecord record;
            bool changed = false;
            if (!ReadAction(node, record, lookup, &changed)) continue;
            if (changed && upgraded) *upgraded = true;
            actions.push_back(std::move(record));
        }
    }
    return actions;
}

xmlNode* WriteAction(xmlNode* actions, const ActionRecord& record) {
    xmlNode* action = xml::AddChild(actions, "action");
    if (!record.strDisplayName.empty()) xml::SetAttr(action, "displayname", record.strDisplayName);
    xml::SetAttrInt(action, "type", record.nType);
    xml::SetAttrInt(action, "direction", record.nDirection);
    xmlNode* data = xml::AddChild(action, "data");

    switch (FieldsOfType(record.nType)) {
    case ActionFields::Keystroke:
        xml::SetAttr(data, "title", record.strTitle);
        xml::SetAttr(data, "class", record.strClass);
        xml::SetAttr(data, "parenttitle", record.strParentTitle);
        xml::SetAttr(data, "parentclass", record.strParentClass);
        xml::SetAttr(data, "filename", record.strFileName);
        xml::SetAttr(data, "md5", record.strMd5);
        xmlAddChild(data, xmlNewCDataBlock(data->doc, reinterpret_cast<const xmlChar*>(record.strScript.c_str()),
                                           static_cast<int>(record.strScript.size())));
        xml::SetAttr(data, "remote", record.bRemote ? "1" : "0");
        xml::SetAttr(data, "remotehost", record.strRemoteHost);
        xml::SetAttr(data, "leavefocus", record.bLeaveFocus ? "1" : "0");
        break;
    case ActionFields::Offset:
        xml::SetAttr(data, "name", record.strOffsetName);
        xml::SetAttrInt(data, "offset", record.nOffset);
        xml::SetAttr(data, "opp", record.strOffsetOperation);
        xml::SetAttrInt(data, "offsettype", record.nOffsetType);
        xml::SetAttrInt(data, "data", record.nData);
        xml::SetAttrInt(data, "sleep", record.nSleep);
        xml::SetAttrInt(data, "min", record.nMin);
        xml::SetAttrInt(data, "max", record.nMax);
        xml::SetAttr(data, "bit", record.bBit ? "1" : "0");
        xml::SetAttr(data, "calculate", record.strCalculate);
        break;
    case ActionFields::Variable:
        xml::SetAttr(data, "variable", record.strVariable);
        xml::SetAttr(data, "opp", record.strVariableOperation);
        xml::SetAttr(data, "value", record.strValue);
        xml::SetAttr(data, "outputdata", record.strOutputData);
        break;
    case ActionFields::Event:
        xml::SetAttr(data, "name", record.strEventName);
        xml::SetAttr(data, "data", record.strEventData);
        break;
    case ActionFields::None:
        break;
    }
    return action;
}

}  // namespace tracker
