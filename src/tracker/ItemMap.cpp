/*
 * Keeps tree items as shared pointers to const records in a std::map under a shared mutex. Readers
 * take shared locks and get pointers that stay valid after the map changes. Writers take exclusive
 * locks and only add, replace or drop whole pointers.
 */
#include "ItemMap.h"

#include <mutex>

namespace tracker {

CItemMap::Item CItemMap::Find(const std::string& key) const {
    std::shared_lock lock(mMutex);
    auto it = mItems.find(key);
    return it == mItems.end() ? nullptr : it->second;
}

void CItemMap::Put(const std::string& key, TreeItemData data) {
    // The record is built before locking, so the exclusive section holds only the pointer store.
    auto item = std::make_shared<const TreeItemData>(std::move(data));
    std::unique_lock lock(mMutex);
    mItems[key] = std::move(item);
}

bool CItemMap::Update(const std::string& key, const std::function<void(TreeItemData&)>& edit) {
    std::unique_lock lock(mMutex);
    auto it = mItems.find(key);
    if (it == mItems.end()) return false;
    // Readers already holding the old pointer keep the old record.
    auto copy = std::make_shared<TreeItemData>(*it->second);
    edit(*copy);
    it->second = std::move(copy);
    return true;
}

bool CItemMap::Remove(const std::string& key) {
    std::unique_lock lock(mMutex);
    return mItems.erase(key) > 0;
}

void CItemMap::Clear() {
    std::unique_lock lock(mMutex);
    mItems.clear();
}

std::size_t CItemMap::Size() const {
    std::shared_lock lock(mMutex);
    return mItems.size();
}

std::vector<CItemMap::Item> CItemMap::Items() const {
    std::shared_lock lock(mMutex);
    std::vector<Item> items;
    items.reserve(mItems.size());
    for (const auto& entry : mItems) items.push_back(entry.second);
    return items;
}

}  // namespace tracker
