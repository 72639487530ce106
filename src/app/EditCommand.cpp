/*
 * Records configuration edits for undo. A snapshot of shared record pointers is taken before an
 * edit, and ChangesSince compares it with the records afterwards. The resulting before/after pairs
 * go into a CEditCommand, whose undo and redo hand one side of the pairs to the caller's restore
 * function. Consecutive commands of one merge group fold into one.
 */
#include "EditCommand.h"

#include <algorithm>
#include <utility>

namespace app {

RecordSnapshot TakeSnapshot(const tracker::CItemMap& items) {
    RecordSnapshot snapshot;
    // emplace keeps the first record when two share a configuration key.
    for (const auto& item : items.Items()) snapshot.emplace(item->szConfigKey, item);
    return snapshot;
}

bool ConfigurationDiffers(const tracker::TreeItemData& a, const tracker::TreeItemData& b) {
    return a.strItemDisplayName != b.strItemDisplayName || a.strDescription != b.strDescription ||
           a.dwFlags != b.dwFlags || a.Property(tracker::kPropBlankValue) != b.Property(tracker::kPropBlankValue) ||
           a.actions != b.actions;
}

void CopyConfiguration(const tracker::TreeItemData& from, tracker::TreeItemData& to) {
    to.strItemDisplayName = from.strItemDisplayName;
    to.strDescription = from.strDescription;
    to.dwFlags = from.dwFlags;
    to.actions = from.actions;
    // The blank value is copied when present and erased when absent, so `to` ends up with or
    // without that property exactly as `from` has it.
    if (from.portProperties.count(tracker::kPropBlankValue)) {
        to.portProperties[tracker::kPropBlankValue] = from.Property(tracker::kPropBlankValue);
    } else {
        to.portProperties.erase(tracker::kPropBlankValue);
    }
}

std::vector<RecordChange> ChangesSince(const RecordSnapshot& before, const tracker::CItemMap& items) {
    std::vector<RecordChange> changes;
    for (const auto& item : items.Items()) {
        // Records added since the snapshot, and keys that have since disappeared, are not
        // reported.
        auto it = before.find(item->szConfigKey);
        // An edit swaps in a new record; an untouched one is the same object.
        if (it == before.end() || it->second == item) continue;
        if (ConfigurationDiffers(*it->second, *item)) changes.push_back({item->szConfigKey, it->second, item});
    }
    return changes;
}

CEditCommand::CEditCommand(const QString& text, std::vector<RecordChange> changes, Restore restore, int mergeGroup)
    : QUndoCommand(text), mChanges(std::move(changes)), mRestore(std::move(restore)), mMergeGroup(mergeGroup) {}

void CEditCommand::undo() {
    mRestore(mChanges, true);
    mDone = false;
}

void CEditCommand::redo() {
    // Pushing the command calls redo for an edit that has already been made.
    if (std::exchange(mDone, true)) return;
    mRestore(mChanges, false);
}

bool CEditCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const CEditCommand*>(other);
    if (!next || next->mMergeGroup != mMergeGroup || next->mChanges.size() != mChanges.size()) return false;
    for (std::size_t i = 0; i < mChanges.size(); ++i) {
        if (mChanges[i].key != next->mChanges[i].key) return false;
    }
    // The merged command keeps its own before side and takes the newer after side, so one undo
    // goes back past both edits.
    for (std::size_t i = 0; i < mChanges.size(); ++i) mChanges[i].after = next->mChanges[i].after;
    // Typing a field back to what it was leaves nothing to undo.
    const bool nothingLeft = std::none_of(mChanges.begin(), mChanges.end(), [](const RecordChange& change) {
        return ConfigurationDiffers(*change.before, *change.after);
    });
    // QUndoStack discards an obsolete command instead of keeping an empty step.
    if (nothingLeft) setObsolete(true);
    return true;
}

}  // namespace app
