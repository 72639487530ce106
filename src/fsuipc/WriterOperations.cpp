/*
 * Holds the fixed table of operation keys and their list texts. It serves the table whole, or as
 * the bit or value subset in the order each subset names its keys. Lookups by key are exact and
 * linear, and they return pointers into the static table.
 */
#include "WriterOperations.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace fsuipc {

namespace {

// The All variant returns these rows in this order, with "unknown" last.
constexpr std::array<WriterOperation, 10> kOperations = {{
    {"none", "None"},
    {"inc", "Increment value"},
    {"dec", "Decrement value"},
    {"setvalue", "Set value"},
    {"setvaluezero", "Set value then zero"},
    {"setbit", "Set bit"},
    {"resetbit", "Clear bit"},
    {"togglebit", "Toggle bit"},
    {"setresetbit", "Set bit then reset"},
    {"unknown", "Unknown"},
}};

const WriterOperation* Find(std::string_view key) {
    const auto* found = std::find_if(kOperations.begin(), kOperations.end(),
                                     [key](const WriterOperation& op) { return key == op.key; });
    return found == kOperations.end() ? nullptr : found;
}

// Rows come out in the order of the given keys. Each key must exist in kOperations, because Find's
// result is dereferenced without a check.
std::vector<WriterOperation> Pick(std::initializer_list<std::string_view> keys) {
    std::vector<WriterOperation> rows;
    for (std::string_view key : keys) rows.push_back(*Find(key));
    return rows;
}

}  // namespace

std::vector<WriterOperation> WriterOperations(WriterOperationList variant) {
    switch (variant) {
    case WriterOperationList::BitOperations:
        return Pick({"setbit", "resetbit", "togglebit"});
    case WriterOperationList::ValueOperations:
        return Pick({"inc", "dec", "setvalue"});
    case WriterOperationList::All:
        break;
    }
    // All, and any value outside the enum, falls through to a copy of the full table.
    return {kOperations.begin(), kOperations.end()};
}

const char* WriterOperationText(std::string_view key) {
    const WriterOperation* op = Find(key);
    // An unknown key and the "unknown" key both yield "Unknown".
    return op ? op->listText : "Unknown";
}

}  // namespace fsuipc
