#pragma once

#include "tracker/ItemMap.h"

#include <QUndoCommand>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace app {

// The item records at one moment. Records are immutable and shared, so a
// snapshot costs one pointer per item.
using RecordSnapshot = std::map<std::string, tracker::CItemMap::Item>;
RecordSnapshot TakeSnapshot(const tracker::CItemMap& items);

// One record an edit changed, as it was before and after.
struct RecordChange {
    std::string key;
    tracker::CItemMap::Item before;
    tracker::CItemMap::Item after;
};

// Whether two records differ in what the configuration file keeps of them
// (name, description, options, blank value, actions).
bool ConfigurationDiffers(const tracker::TreeItemData& a, const tracker::TreeItemData& b);
// Copies what the configuration file keeps of `from` into `to`.
void CopyConfiguration(const tracker::TreeItemData& from, tracker::TreeItemData& to);

// The records whose configuration differs from `before`.
std::vector<RecordChange> ChangesSince(const RecordSnapshot& before, const tracker::CItemMap& items);

// Every edit of the configuration in the window: the records it changed,
// before and after. Undo puts the old records back, redo the new ones; the
// window decides how the tree and the pages follow.
class CEditCommand : public QUndoCommand {
public:
    // Puts either side of the changes back (`before` true on undo).
    using Restore = std::function<void(const std::vector<RecordChange>& changes, bool before)>;

    // A `mergeGroup` other than 0 joins the command with the next one of the
    // same group that changes the same records (typing into one page field
    // is one step, not one per key).
    CEditCommand(const QString& text, std::vector<RecordChange> changes, Restore restore, int mergeGroup = 0);

    void undo() override;
    void redo() override;
    int id() const override { return mMergeGroup == 0 ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override;

    const std::vector<RecordChange>& Changes() const { return mChanges; }

private:
    std::vector<RecordChange> mChanges;
    Restore mRestore;
    int mMergeGroup;
    bool mDone = true;  // the edit has been made when the command is pushed
};

}  // namespace app
