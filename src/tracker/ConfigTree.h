#pragma once

#include "TreeItemData.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tracker {

// Which picture a node shows.
enum class TreeImage {
    Root,
    Module,
    ModuleUninitialised,
    ModuleUnsupported,
    ModuleMissing,
    PortGroup,
    InputPort,
    OutputPort,
    DisplayPort,
    InputAction,
    OutputAction,
    Monitor,
};

// Told about every change of the tree, on the GUI thread.
class IConfigTreeObserver {
public:
    virtual ~IConfigTreeObserver() = default;
    virtual void OnItemInserted(TreeHandle item) = 0;
    virtual void OnItemRemoved(TreeHandle item, TreeHandle parent) = 0;
    virtual void OnItemChanged(TreeHandle item) = 0;
    virtual void OnSelectionChanged(TreeHandle item) = 0;
    virtual void OnTreeCleared() = 0;
};

// The configuration tree the desktop window shows: nodes with handles,
// parents, order, text, tool tip, image, expanded and selected state. A node
// registered in the item map carries its tree key; other nodes (actions,
// monitors) carry a record of their own. The shown tree is the GUI thread's;
// a tree being built on another thread has no observer until it is adopted.
class CConfigTree {
public:
    enum class Position { Last, Sorted };

    // Handles start at `firstHandle`: a tree built to replace another takes
    // up the other's numbering, so no old handle names a new node.
    explicit CConfigTree(TreeHandle firstHandle = 1) : mNext(firstHandle) {}

    struct Node {
        TreeHandle handle = 0;
        TreeHandle parent = 0;
        std::vector<TreeHandle> children;
        std::string text;
        std::string toolTip;
        TreeImage image = TreeImage::Root;
        bool expanded = false;
        std::string key;        // tree key in the item map, empty when not registered
        int actionIndex = -1;   // for an action node: its place in the port's list
        TreeItemData ownData;   // the record of an unregistered node
    };

    // Inserts under `parent` (0: top level). Sorted places it among its
    // siblings by text, without regard to case.
    TreeHandle InsertItem(TreeHandle parent, const std::string& text, const std::string& toolTip, TreeImage image,
                          Position position = Position::Last, const std::string& key = {});
    // Removes the node and everything below it.
    void DeleteItem(TreeHandle item);
    void DeleteAllItems();
    // Replaces every node with those of `built` (handles unchanged, nothing
    // selected) and tells the observer of each one as if it was inserted.
    void Adopt(CConfigTree&& built);
    // The handle the next inserted node gets.
    TreeHandle NextHandle() const { return mNext; }

    const Node* Get(TreeHandle item) const;
    Node* Get(TreeHandle item);
    const std::vector<TreeHandle>& Children(TreeHandle parent) const;  // 0: the top level
    TreeHandle Parent(TreeHandle item) const;
    TreeHandle FirstItem() const;

    void SetText(TreeHandle item, const std::string& text);
    void SetToolTip(TreeHandle item, const std::string& toolTip);
    void SetImage(TreeHandle item, TreeImage image);
    void Expand(TreeHandle item, bool expanded = true);
    void Select(TreeHandle item);
    TreeHandle Selection() const { return mSelection; }
    std::size_t Count() const { return mNodes.size(); }

    // The node registered under `key`, or 0.
    TreeHandle FindByKey(const std::string& key) const;

    void SetObserver(IConfigTreeObserver* observer) { mObserver = observer; }

private:
    std::vector<TreeHandle>& SiblingsOf(TreeHandle parent);
    void Erase(TreeHandle item);
    void AnnounceBranch(TreeHandle item);

    std::map<TreeHandle, Node> mNodes;
    std::vector<TreeHandle> mTopLevel;
    std::map<std::string, TreeHandle> mByKey;
    TreeHandle mNext = 1;
    TreeHandle mSelection = 0;
    IConfigTreeObserver* mObserver = nullptr;  // not owned
};

}  // namespace tracker
