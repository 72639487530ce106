/*
 * Maps configured actions to and from their XML `action` elements. FieldsOfType picks the type's
 * field group, and that group picks one table of attribute-to-member pairs. Reading and writing
 * both walk that table with std::visit, so one list drives both directions; the keystroke script
 * and the event fields are handled after the table. Reading also rewrites the old toggle form of
 * the resend switch and fills event ids from the catalogue, while writing stores only what reading
 * needs.
 */
#include "ActionRecord.h"

#include "VariableStore.h"

#include "common/Xml.h"

#include <span>
#include <variant>

namespace tracker {

const char* const kResendUpgradeMessage =
    "The switch configured for resending current switch state has updated.\n"
    "You will be prompted during exit to save your configuration.\n";

namespace {

// Lets one std::visit take one lambda for each kind of member pointer.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// One attribute of an action's `data` element and the record field behind
// it; reading and writing both go by these lists, so they cannot drift apart.
struct DataField {
    const char* attribute;
    // The type of the member pointer decides whether the attribute is read and written as text, as
    // an integer or as a flag.
    std::variant<std::string ActionRecord::*, std::int32_t ActionRecord::*, bool ActionRecord::*> member;
};

// In the order the attributes are written. The keystroke script (the data
// element's text) and the event fields (resolved through the catalogue) are
// handled on their own.
constexpr DataField kKeystrokeFields[] = {
    {"title", &ActionRecord::strTitle},
    {"class", &ActionRecord::strClass},
    {"parenttitle", &ActionRecord::strParentTitle},
    {"parentclass", &ActionRecord::strParentClass},
    {"filename", &ActionRecord::strFileName},
    {"md5", &ActionRecord::strMd5},
    {"remote", &ActionRecord::bRemote},
    {"remotehost", &ActionRecord::strRemoteHost},
    {"leavefocus", &ActionRecord::bLeaveFocus},
};

constexpr DataField kOffsetFields[] = {
    {"name", &ActionRecord::strOffsetName},
    {"offset", &ActionRecord::nOffset},
    {"opp", &ActionRecord::strOffsetOperation},
    {"offsettype", &ActionRecord::nOffsetType},
    {"data", &ActionRecord::nData},
    {"sleep", &ActionRecord::nSleep},
    {"min", &ActionRecord::nMin},
    {"max", &ActionRecord::nMax},
    {"bit", &ActionRecord::bBit},
    {"calculate", &ActionRecord::strCalculate},
};

constexpr DataField kVariableFields[] = {
    {"variable", &ActionRecord::strVariable},
    {"opp", &ActionRecord::strVariableOperation},
    {"value", &ActionRecord::strValue},
    {"outputdata", &ActionRecord::strOutputData},
};

// Event and None have no table: Event is handled by name after the table, and None stores nothing
// beyond type, direction and display name.
std::span<const DataField> DataFieldsOf(ActionFields group) {
    switch (group) {
    case ActionFields::Keystroke: return kKeystrokeFields;
    case ActionFields::Offset: return kOffsetFields;
    case ActionFields::Variable: return kVariableFields;
    case ActionFields::Event:
    case ActionFields::None:
        break;
    }
    return {};
}

}  // namespace

// Types 19, 22 and 23 have labels but map to None here, so only their type, direction and display
// name are read and written; any unlisted number is None too.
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

// The input and output variants of a family share one label: 7 and 10 both show "FSUIPC".
const char* ActionTypeLabel(std::int32_t type) {
    switch (type) {
    case 1: return "Keys";
    case 2: return "Keys to window (Switch)";
    case 3: return "Keys to window (No Wait)";
    case 4: return "Keys to window (wait)";
    case 5: return "Keys to window (Project Magenta)";
    case 6: return "Keys to FS via FSUIPC";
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
    // Cleared first, so an early return or a record that needs no change reports false.
    if (upgraded) *upgraded = false;
    const xmlNode* data = xml::ChildElement(action, "data");
    // Without data the record is left as the caller passed it, not reset.
    if (!data) return false;

    // The reset keeps every field outside the type's group at its default, so nothing from an
    // earlier record survives when a caller reuses one.
    record = ActionRecord {};
    record.strDisplayName = xml::AttrText(action, "displayname");
    record.nType = xml::AttrInt(action, "type");
    record.nDirection = xml::AttrInt(action, "direction");

    const ActionFields group = FieldsOfType(record.nType);
    for (const DataField& field : DataFieldsOf(group)) {
        std::visit(Overloaded {
                       [&](std::string ActionRecord::*text) { record.*text = xml::AttrText(data, field.attribute); },
                       [&](std::int32_t ActionRecord::*number) { record.*number = xml::AttrInt(data, field.attribute); },
                       [&](bool ActionRecord::*flag) { record.*flag = xml::AttrFlag(data, field.attribute); },
                   },
                   field.member);
    }

    switch (group) {
    case ActionFields::Keystroke:
        record.strScript = xml::NodeText(data);
        break;
    case ActionFields::Variable:
        // The resend switch used to toggle; it now asks once and resets itself.
        if (record.strVariable == CVariableStore::kResendSwitchStates && record.strVariableOperation == "toggle") {
            record.strVariableOperation = "set";
            record.strValue = "1";
            if (upgraded) *upgraded = true;
        }
        break;
    case ActionFields::Event: {
        std::string name = xml::AttrText(data, "name");
        // An empty lookup is treated like an unknown name: id 0 and an empty description.
        EventEntry entry = lookup ? lookup(name) : EventEntry {};
        record.nEventId = entry.id;
        record.strEventDescription = entry.description;
        // A name the catalogue does not know is kept, so saving never drops it.
        record.strEventName = entry.id != 0 ? entry.name : name;
        record.strEventData = xml::AttrText(data, "data");
        break;
    }
    case ActionFields::Offset:
    case ActionFields::None:
        break;
    }
    return true;
}

std::vector<ActionRecord> ReadActions(const xmlNode* item, const EventLookup& lookup, bool* upgraded) {
    if (upgraded) *upgraded = false;
    std::vector<ActionRecord> actions;
    // Every `actions` list of the item adds to one vector, in document order.
    for (const xmlNode* list : xml::ChildElements(item, "actions")) {
        for (const xmlNode* node : xml::ChildElements(list, "action")) {
            ActionRecord record;
            bool changed = false;
            if (!ReadAction(node, record, lookup, &changed)) continue;
            // A single upgraded action makes the whole result upgraded; a skipped action never
            // does.
            if (changed && upgraded) *upgraded = true;
            actions.push_back(std::move(record));
        }
    }
    return actions;
}

xmlNode* WriteAction(xmlNode* actions, const ActionRecord& record) {
    xmlNode* action = xml::AddChild(actions, "action");
    // An empty display name leaves the attribute out.
    if (!record.strDisplayName.empty()) xml::SetAttr(action, "displayname", record.strDisplayName);
    xml::SetAttrInt(action, "type", record.nType);
    xml::SetAttrInt(action, "direction", record.nDirection);
    xmlNode* data = xml::AddChild(action, "data");

    const ActionFields group = FieldsOfType(record.nType);
    for (const DataField& field : DataFieldsOf(group)) {
        std::visit(Overloaded {
                       [&](std::string ActionRecord::*text) { xml::SetAttr(data, field.attribute, record.*text); },
                       [&](std::int32_t ActionRecord::*number) { xml::SetAttrInt(data, field.attribute, record.*number); },
                       [&](bool ActionRecord::*flag) { xml::SetAttr(data, field.attribute, record.*flag ? "1" : "0"); },
                   },
                   field.member);
    }

    if (group == ActionFields::Keystroke) {
        // The script goes into a CDATA block, sized by its byte length, so its markup characters
        // need no escaping.
        xmlAddChild(data, xmlNewCDataBlock(data->doc, reinterpret_cast<const xmlChar*>(record.strScript.c_str()),
                                           static_cast<int>(record.strScript.size())));
    } else if (group == ActionFields::Event) {
        xml::SetAttr(data, "name", record.strEventName);
        xml::SetAttr(data, "data", record.strEventData);
    }
    return action;
}

}  // namespace tracker
