/*
 * Keeps the window's configuration tree as a map from handle to node, with a top-level list and
 * each node's own child list holding sibling order, plus a key map for registered nodes. Every
 * change goes through these methods, which keep the three structures in step and then tell the
 * observer, if one is set. Handle 0 stands both for the top level and for no node, so look-ups on
 * a missing handle give 0 or an empty list. Adopt moves in a tree built elsewhere and announces
 * each node parent first.
 */
#include "ConfigTree.h"

#include <algorithm>
#include <strings.h>

namespace tracker {

namespace {
// The list Children hands back for an unknown handle, so callers can always iterate the returned
// reference.
const std::vector<TreeHandle> kNoChildren;
}

// at() throws std::out_of_range for a handle that is not in the map; InsertItem checks the parent
// before calling this.
std::vector<TreeHandle>& CConfigTree::SiblingsOf(TreeHandle parent) {
    if (parent == 0) return mTopLevel;
    return mNodes.at(parent).children;
}

TreeHandle CConfigTree::InsertItem(TreeHandle parent, const std::string& text, const std::string& toolTip,
                                   TreeImage image, Position position, const std::string& key) {
    // An unknown parent inserts nothing and gives 0. Handles come from a counter that only grows,
    // so none is handed out twice.
    if (parent != 0 && !mNodes.count(parent)) return 0;
    TreeHandle handle = mNext++;
    Node node;
    node.handle = handle;
    node.parent = parent;
    node.text = text;
    node.toolTip = toolTip;
    node.image = image;
    node.key = key;
    node.ownData.hTreeItem = handle;
    node.ownData.hParentItem = parent;
    node.ownData.strItemDisplayName = text;
    node.ownData.strToolTip = toolTip;
    mNodes.emplace(handle, std::move(node));
    // A later node with the same key takes the entry over; the earlier node keeps its key text,
    // but FindByKey no longer returns it.
    if (!key.empty()) mByKey[key] = handle;

    auto& siblings = SiblingsOf(parent);
    auto at = siblings.end();
    // Sorted places the node before the first sibling whose text compares greater without regard
    // to case, so equal texts keep insertion order: with siblings "alpha" and "Beta", a new "beta"
    // goes after "Beta". Last appends.
    if (position == Position::Sorted) {
        at = std::find_if(siblings.begin(), siblings.end(), [&](TreeHandle other) {
            return ::strcasecmp(mNodes.at(other).text.c_str(), text.c_str()) > 0;
        });
    }
    siblings.insert(at, handle);
    if (mObserver) mObserver->OnItemInserted(handle);
    return handle;
}

void CConfigTree::Erase(TreeHandle item) {
    auto it = mNodes.find(item);
    if (it == mNodes.end()) return;
    // Descendants are erased depth first, before the node itself; only the top item was unlinked
    // from a sibling list by the caller.
    for (TreeHandle child : std::vector<TreeHandle>(it->second.children)) Erase(child);
    if (!it->second.key.empty()) {
        auto byKey = mByKey.find(it->second.key);
        // The key entry is dropped only while it still names this node, so a newer node that took
        // the same key keeps its entry.
        if (byKey != mByKey.end() && byKey->second == item) mByKey.erase(byKey);
    }
    // A removed selection falls back to 0 without an OnSelectionChanged call.
    if (mSelection == item) mSelection = 0;
    mNodes.erase(it);
}

void CConfigTree::DeleteItem(TreeHandle item) {
    auto it = mNodes.find(item);
    if (it == mNodes.end()) return;
    TreeHandle parent = it->second.parent;
    auto& siblings = SiblingsOf(parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    Erase(item);
    // The observer hears once, for the top item only, and not for each descendant.
    if (mObserver) mObserver->OnItemRemoved(item, parent);
}

void CConfigTree::DeleteAllItems() {
    mNodes.clear();
    mTopLevel.clear();
    mByKey.clear();
    mSelection = 0;
    if (mObserver) mObserver->OnTreeCleared();
}

void CConfigTree::Adopt(CConfigTree&& built) {
    // Clearing first sends OnTreeCleared, so the observer drops the old items before the new ones
    // are announced.
    DeleteAllItems();
    mNodes = std::move(built.mNodes);
    mTopLevel = std::move(built.mTopLevel);
    mByKey = std::move(built.mByKey);
    // The larger counter is kept, so the next insert cannot reuse a handle from either tree.
    mNext = std::max(mNext, built.mNext);
    // Leaves `built` empty; the selection is not carried over, since DeleteAllItems reset it.
    built.DeleteAllItems();
    if (!mObserver) return;
    for (TreeHandle top : mTopLevel) AnnounceBranch(top);
}

// Announces a node before its children, in sibling order.
void CConfigTree::AnnounceBranch(TreeHandle item) {
    mObserver->OnItemInserted(item);
    for (TreeHandle child : Children(item)) AnnounceBranch(child);
}

const CConfigTree::Node* CConfigTree::Get(TreeHandle item) const {
    auto it = mNodes.find(item);
    return it == mNodes.end() ? nullptr : &it->second;
}

CConfigTree::Node* CConfigTree::Get(TreeHandle item) {
    auto it = mNodes.find(item);
    return it == mNodes.end() ? nullptr : &it->second;
}

const std::vector<TreeHandle>& CConfigTree::Children(TreeHandle parent) const {
    if (parent == 0) return mTopLevel;
    const Node* node = Get(parent);
    return node ? node->children : kNoChildren;
}

TreeHandle CConfigTree::Parent(TreeHandle item) const {
    const Node* node = Get(item);
    return node ? node->parent : 0;
}

TreeHandle CConfigTree::FirstItem() const { return mTopLevel.empty() ? 0 : mTopLevel.front(); }

void CConfigTree::SetText(TreeHandle item, const std::string& text) {
    if (Node* node = Get(item)) {
        node->text = text;
        node->ownData.strItemDisplayName = text;
        if (mObserver) mObserver->OnItemChanged(item);
    }
}

void CConfigTree::SetToolTip(TreeHandle item, const std::string& toolTip) {
    if (Node* node = Get(item)) {
        node->toolTip = toolTip;
        node->ownData.strToolTip = toolTip;
        if (mObserver) mObserver->OnItemChanged(item);
    }
}

void CConfigTree::SetImage(TreeHandle item, TreeImage image) {
    if (Node* node = Get(item)) {
        node->image = image;
        if (mObserver) mObserver->OnItemChanged(item);
    }
}

void CConfigTree::Expand(TreeHandle item, bool expanded) {
    if (Node* node = Get(item)) {
        node->expanded = expanded;
        if (mObserver) mObserver->OnItemChanged(item);
    }
}

void CConfigTree::Select(TreeHandle item) {
    // Handle 0 clears the selection; an unknown handle is ignored. The observer is told even when
    // the selection does not change.
    if (item != 0 && !Get(item)) return;
    mSelection = item;
    if (mObserver) mObserver->OnSelectionChanged(item);
}

TreeHandle CConfigTree::FindByKey(const std::string& key) const {
    auto it = mByKey.find(key);
    return it == mByKey.end() ? 0 : it->second;
}

}  // namespace tracker
