#pragma once

#include "ActionRecord.h"
#include "ConfigTree.h"
#include "TreeItemData.h"

#include <string>

namespace tracker {

class CVariableStore;

// The text of an action's tree item: its display name, or
// "Action %d - %s - %s" with its 1-based position, type and direction.
std::string ActionItemText(const ActionRecord& action, int position);

// Replaces the action items under a port's tree node with one item per
// action and registers the internal variables the actions name.
void RebuildActionItems(CConfigTree& tree, TreeHandle port, const TreeItemData& record, CVariableStore* variables);

}  // namespace tracker
