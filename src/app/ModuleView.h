#pragma once

#include "tracker/ConfigTree.h"

#include <QTreeWidget>

#include <functional>
#include <string>
#include <set>
#include <unordered_map>

namespace app {

class TreeImages;

// The tree of controllers, modules, port groups, ports and actions: a view of
// the frame's configuration tree. Changes of the model arrive through the
// observer; the user's selection and expansion go back to the model.
class CModuleView : public QTreeWidget, public tracker::IConfigTreeObserver {
    Q_OBJECT

public:
    CModuleView(tracker::CConfigTree& tree, const TreeImages& images, QWidget* parent = nullptr);
    ~CModuleView() override;

    // Which nodes the user may rename in place (F2); none by default.
    void SetRenamePolicy(std::function<bool(tracker::TreeHandle)> canRename);
    bool CanRename(tracker::TreeHandle item) const { return mCanRename && mCanRename(item); }
    // What a node's tool tip says beyond the board description's tip (which
    // port of the board a renamed port is); asked when the tip is shown.
    void SetToolTipPolicy(std::function<QString(tracker::TreeHandle)> toolTip) { mToolTip = std::move(toolTip); }
    QString ToolTipOf(tracker::TreeHandle item) const;
    // Starts editing the node's name in place when it may be renamed.
    void BeginRename(tracker::TreeHandle item);

    QTreeWidgetItem* ItemOf(tracker::TreeHandle item) const;
    static tracker::TreeHandle HandleOf(const QTreeWidgetItem* item);

    void OnItemInserted(tracker::TreeHandle item) override;
    void OnItemRemoved(tracker::TreeHandle item, tracker::TreeHandle parent) override;
    void OnItemChanged(tracker::TreeHandle item) override;
    void OnSelectionChanged(tracker::TreeHandle item) override;
    void OnTreeCleared() override;

protected:
    using QTreeWidget::edit;
    // Editing in place (F2, the rename commands) only for nodes the policy allows.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

signals:
    // The model's selection changed (by the user or by a command); 0 is none.
    void ItemSelected(tracker::TreeHandle item);
    void ContextMenuRequested(tracker::TreeHandle item, const QPoint& globalPos);
    // The user typed a new name; the model decides whether it takes it.
    void RenameRequested(tracker::TreeHandle item, const std::string& text);
    // Every node went (a reload begins).
    void TreeCleared();

private:
    void AddBranch(tracker::TreeHandle item);
    void Apply(const tracker::CConfigTree::Node& node, QTreeWidgetItem* widgetItem);
    void Forget(QTreeWidgetItem* widgetItem);

    tracker::CConfigTree& mTree;
    const TreeImages& mImages;
    std::function<bool(tracker::TreeHandle)> mCanRename;
    std::function<QString(tracker::TreeHandle)> mToolTip;
    std::unordered_map<tracker::TreeHandle, QTreeWidgetItem*> mItems;  // owned by the widget
    bool mSyncing = false;  // a change that came from the model is being shown
    std::set<QString> mKeptExpanded;  // ids of the nodes open before the last reload
    QString mKeptSelection;           // id of the node selected before it
};

}  // namespace app
