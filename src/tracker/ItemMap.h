#pragma once

#include "TreeItemData.h"

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace tracker {

// Every registered tree item by its tree key. The GUI thread edits items;
// switch and output threads read them at the same time. Records are never
// changed in place: an edit builds a new record and swaps it in, so a reader
// keeps a consistent record for as long as it holds it.
class CItemMap {
public:
    using Item = std::shared_ptr<const TreeItemData>;

    Item Find(const std::string& key) const;
    void Put(const std::string& key, TreeItemData data);
    // Applies `edit` to a copy of the item and stores the copy; false when the key is unknown.
    bool Update(const std::string& key, const std::function<void(TreeItemData&)>& edit);
    bool Remove(const std::string& key);
    void Clear();
    std::size_t Size() const;
    // The items in key order, as they are now.
    std::vector<Item> Items() const;

private:
    mutable std::shared_mutex mMutex;  // guards mItems (the map, not the records: those are immutable)
    std::map<std::string, Item> mItems;
};

}  // namespace tracker
