#include "ModuleView.h"

#include "TreeImages.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace app {

namespace {
constexpr int kHandleRole = Qt::UserRole + 1;
// What names a node across reloads (handles are new each time): its tree
// key, else its place below its parent.
constexpr int kIdRole = Qt::UserRole + 2;
}

CModuleView::CModuleView(tracker::CConfigTree& tree, const TreeImages& images, QWidget* parent)
    : QTreeWidget(parent), mTree(tree), mImages(images) {
    setHeaderHidden(true);
    setColumnCount(1);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);

    mSyncing = true;
    for (tracker::TreeHandle top : mTree.Children(0)) AddBranch(top);
    mSyncing = false;
    mTree.SetObserver(this);
    if (mTree.Selection()) OnSelectionChanged(mTree.Selection());

    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (mSyncing) return;
        // The user's own choice outranks what a reload would bring back.
        mKeptSelection.clear();
        mTree.Select(current ? HandleOf(current) : 0);
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!mSyncing) mTree.Expand(HandleOf(item), true);
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!mSyncing) mTree.Expand(HandleOf(item), false);
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (mSyncing) return;
        const tracker::TreeHandle handle = HandleOf(item);
        emit RenameRequested(handle, item->text(0).toStdString());
        // Whatever the model made of it is what the tree shows.
        OnItemChanged(handle);
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = itemAt(at);
        if (item) setCurrentItem(item);
        emit ContextMenuRequested(item ? HandleOf(item) : 0, viewport()->mapToGlobal(at));
    });
}

CModuleView::~CModuleView() {
    mTree.SetObserver(nullptr);
    // The base class clears its rows on the way out; nobody must hear of it.
    disconnect();
    blockSignals(true);
}

void CModuleView::SetRenamePolicy(std::function<bool(tracker::TreeHandle)> canRename) {
    mCanRename = std::move(canRename);
}

void CModuleView::BeginRename(tracker::TreeHandle item) {
    if (QTreeWidgetItem* widgetItem = ItemOf(item)) editItem(widgetItem);
}

bool CModuleView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!CanRename(HandleOf(itemFromIndex(index)))) return false;
    return QTreeWidget::edit(index, trigger, event);
}

QString CModuleView::ToolTipOf(tracker::TreeHandle item) const {
    const auto* node = mTree.Get(item);
    if (!node) return {};
    QString tip = QString::fromStdString(node->toolTip);
    const QString more = mToolTip ? mToolTip(item) : QString();
    if (!more.isEmpty()) tip = tip.isEmpty() ? more : tip + QLatin1Char('\n') + more;
    return tip;
}

bool CModuleView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Names change after a node is shown: the tip is made when it is asked for.
        if (QTreeWidgetItem* item = itemAt(static_cast<QHelpEvent*>(event)->pos())) {
            const bool wasSyncing = std::exchange(mSyncing, true);
            item->setToolTip(0, ToolTipOf(HandleOf(item)));
            mSyncing = wasSyncing;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

QTreeWidgetItem* CModuleView::ItemOf(tracker::TreeHandle item) const {
    auto it = mItems.find(item);
    return it == mItems.end() ? nullptr : it->second;
}

tracker::TreeHandle CModuleView::HandleOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kHandleRole).value<tracker::TreeHandle>() : 0;
}

void CModuleView::Apply(const tracker::CConfigTree::Node& node, QTreeWidgetItem* widgetItem) {
    widgetItem->setText(0, QString::fromStdString(node.text));
    widgetItem->setToolTip(0, QString::fromStdString(node.toolTip));
    widgetItem->setIcon(0, mImages.Icon(node.image));
    // Whether a node may be renamed is asked when editing starts: a node is
    // inserted before its record is registered.
    widgetItem->setFlags(widgetItem->flags() | Qt::ItemIsEditable);
    if (widgetItem->treeWidget() && widgetItem->isExpanded() != node.expanded) widgetItem->setExpanded(node.expanded);
}

void CModuleView::AddBranch(tracker::TreeHandle item) {
    OnItemInserted(item);
    for (tracker::TreeHandle child : mTree.Children(item)) AddBranch(child);
    if (const auto* node = mTree.Get(item)) Apply(*node, ItemOf(item));
}

void CModuleView::OnItemInserted(tracker::TreeHandle item) {
    const auto* node = mTree.Get(item);
    if (!node || mItems.count(item)) return;
    QTreeWidgetItem* parentItem = node->parent ? ItemOf(node->parent) : invisibleRootItem();
    if (!parentItem) return;  // its parent is not shown: nothing to hang it on

    // The model's sibling order decides the row; only siblings already shown count.
    int row = 0;
    for (tracker::TreeHandle sibling : mTree.Children(node->parent)) {
        if (sibling == item) break;
        if (ItemOf(sibling)) ++row;
    }
    auto* widgetItem = new QTreeWidgetItem();
    widgetItem->setData(0, kHandleRole, QVariant::fromValue(item));
    QString id = QString::fromStdString(node->key);
    if (id.isEmpty()) {
        const QString parentId = parentItem->data(0, kIdRole).toString();
        id = node->actionIndex >= 0 ? parentId + QStringLiteral("#%1").arg(node->actionIndex)
                                    : parentId + QLatin1Char('/') + QString::fromStdString(node->text);
    }
    widgetItem->setData(0, kIdRole, id);
    mItems[item] = widgetItem;
    const bool wasSyncing = std::exchange(mSyncing, true);
    parentItem->insertChild(std::min(row, parentItem->childCount()), widgetItem);
    Apply(*node, widgetItem);
    // A parent that the model shows expanded can only open once it has children.
    if (node->parent) {
        if (const auto* parentNode = mTree.Get(node->parent)) parentItem->setExpanded(parentNode->expanded);
    }
    mSyncing = wasSyncing;
    if (mKeptExpanded.count(id) && !node->expanded) mTree.Expand(item, true);
    if (!mKeptSelection.isEmpty() && id == mKeptSelection) {
        mKeptSelection.clear();
        // After the reload has made its own choice of selection.
        QTimer::singleShot(0, this, [this, item] {
            if (mTree.Get(item)) mTree.Select(item);
        });
    }
}

void CModuleView::Forget(QTreeWidgetItem* widgetItem) {
    for (int i = 0; i < widgetItem->childCount(); ++i) Forget(widgetItem->child(i));
    mItems.erase(HandleOf(widgetItem));
}

void CModuleView::OnItemRemoved(tracker::TreeHandle item, tracker::TreeHandle) {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem) return;
    const bool wasSyncing = std::exchange(mSyncing, true);
    Forget(widgetItem);
    delete widgetItem;
    // The model forgets a removed selection, while the widget would move on
    // to a neighbour: follow the model, and so must the page.
    const bool lostSelection = mTree.Selection() == 0 && currentItem();
    if (lostSelection) {
        setCurrentItem(nullptr);
        clearSelection();
    }
    mSyncing = wasSyncing;
    if (lostSelection || (mTree.Selection() == 0 && !currentItem())) emit ItemSelected(0);
}

void CModuleView::OnItemChanged(tracker::TreeHandle item) {
    const auto* node = mTree.Get(item);
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!node || !widgetItem) return;
    const bool wasSyncing = std::exchange(mSyncing, true);
    Apply(*node, widgetItem);
    mSyncing = wasSyncing;
}

void CModuleView::OnSelectionChanged(tracker::TreeHandle item) {
    QTreeWidgetItem* widgetItem = ItemOf(item);
    const bool wasSyncing = std::exchange(mSyncing, true);
    if (widgetItem) {
        setCurrentItem(widgetItem);
        scrollToItem(widgetItem);
    } else {
        setCurrentItem(nullptr);
        clearSelection();
    }
    mSyncing = wasSyncing;
    emit ItemSelected(widgetItem ? item : 0);
}

void CModuleView::OnTreeCleared() {
    // A reload builds the tree afresh: it comes back with the same branches
    // open and the same item selected. An empty tree has nothing to remember.
    // Branches that could not be shown this time (a board pulled for a
    // moment, its entry without children) stay remembered for when they
    // come back; a branch with children says for itself whether it is open.
    if (!mItems.empty()) {
        for (const auto& [handle, widgetItem] : mItems) {
            if (widgetItem->childCount() == 0) continue;
            const QString id = widgetItem->data(0, kIdRole).toString();
            if (widgetItem->isExpanded())
                mKeptExpanded.insert(id);
            else
                mKeptExpanded.erase(id);
        }
        // A selection that found no item last time is still the one wanted,
        // unless the user has since picked something other than the top item.
        const bool choseAnother = currentItem() && currentItem() != topLevelItem(0);
        if (mKeptSelection.isEmpty() || choseAnother)
            mKeptSelection = currentItem() ? currentItem()->data(0, kIdRole).toString() : QString();
    }
    const bool wasSyncing = std::exchange(mSyncing, true);
    mItems.clear();
    clear();
    mSyncing = wasSyncing;
    emit TreeCleared();
    emit ItemSelected(0);
}

}  // namespace app
