/*
 * Builds the tree items for a port's actions: each action becomes a child of the port node,
 * labelled by its name or by its position, and holding the port's identifying data with that one
 * action.
 */
#include "ActionItems.h"

#include "VariableStore.h"

#include <cstdio>

namespace tracker {

// A non-empty display name wins; otherwise position 2, type 8 and direction 2 give "Action 2 -
// Internal variable - Output", cut to 255 characters by snprintf.
std::string ActionItemText(const ActionRecord& action, int position) {
    if (!action.strDisplayName.empty()) return action.strDisplayName;
    char text[256];
    std::snprintf(text, sizeof text, "Action %d - %s - %s", position, ActionTypeLabel(action.nType),
                  DirectionLabel(action.nDirection));
    return text;
}

void RebuildActionItems(CConfigTree& tree, TreeHandle port, const TreeItemData& record, CVariableStore* variables) {
    if (!tree.Get(port)) return;
    // A port's children are its action items.
    for (TreeHandle child : std::vector<TreeHandle>(tree.Children(port))) tree.DeleteItem(child);
    int position = 0;
    for (const ActionRecord& action : record.actions) {
        ++position;
        const TreeImage image = action.nDirection == kDirectionOutput ? TreeImage::OutputAction : TreeImage::InputAction;
        TreeHandle handle = tree.InsertItem(port, ActionItemText(action, position), {}, image);
        if (CConfigTree::Node* node = tree.Get(handle)) {
            // actionIndex counts from 0, while the item text counts from 1.
            node->actionIndex = position - 1;
            node->ownData.enumTreeItemType = kItemAction;
            node->ownData.szModuleSerialNumber = record.szModuleSerialNumber;
            node->ownData.szConfigKey = record.szConfigKey;
            node->ownData.nType = record.nType;
            node->ownData.actions = {action};
        }
        if (variables && (action.nType == kActionVariableInput || action.nType == kActionVariableOutput)) {
            variables->RegisterVariable(action.strVariable);
        }
    }
}

}  // namespace tracker
