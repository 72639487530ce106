#include "ItemDetailsPage.h"

#include "TreeImages.h"

#include "tracker/ItemMap.h"

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace app {

namespace {

QString KindText(const tracker::TreeItemData& item) {
    switch (item.enumTreeItemType) {
    case tracker::kItemRoot: return QStringLiteral("Controllers");
    case tracker::kItemModule: return QStringLiteral("Module");
    case tracker::kItemMissingModule: return QStringLiteral("Module (board not connected)");
    case tracker::kItemPortGroup: return QStringLiteral("Port group");
    case tracker::kItemPort: return QStringLiteral("Port (type %1)").arg(item.nType);
    case tracker::kItemAction: return QStringLiteral("Action");
    case tracker::kItemMonitorVariables:
    case tracker::kItemMonitorFsuipc:
    case tracker::kItemMonitorSimConnect: return QStringLiteral("Monitor");
    default: return QStringLiteral("Item");
    }
}

QString ActionText(std::size_t index, const tracker::ActionRecord& action) {
    if (!action.strDisplayName.empty()) return QString::fromStdString(action.strDisplayName);
    return QStringLiteral("Action %1 - %2 - %3")
        .arg(index + 1)
        .arg(QString::fromLatin1(tracker::ActionTypeLabel(action.nType)),
             QString::fromLatin1(tracker::DirectionLabel(action.nDirection)));
}

}  // namespace

std::optional<tracker::TreeItemData> ItemRecord(const tracker::CConfigTree& tree, const tracker::CItemMap& items,
                                                tracker::TreeHandle item) {
    const auto* node = tree.Get(item);
    if (!node) return std::nullopt;
    if (!node->key.empty()) {
        if (auto record = items.Find(node->key)) return *record;
    }
    return node->ownData;
}

std::string PortFlagsText(std::uint32_t flags) {
    std::string text = (flags & tracker::kFlagFlashFast)   ? "Flash - Fast"
                       : (flags & tracker::kFlagFlashSlow) ? "Flash - Slow"
                                                           : "Solid";
    if (flags & tracker::kFlagInverted) text += ", Inverted";
    if (flags & tracker::kFlagVirtualToggle) text += ", Virtual Toggle from momentary";
    if (flags & tracker::kFlagBlankWhenValue) text += ", Blank when value";
    return text;
}

CItemDetailsPage::CItemDetailsPage(const TreeImages& images, QWidget* parent) : QWidget(parent), mImages(images) {
    mIcon = new QLabel();
    mTitle = new QLabel();
    mTitle->setObjectName(QStringLiteral("title"));
    QFont font = mTitle->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    mTitle->setFont(font);
    mTitle->setWordWrap(true);
    auto* header = new QHBoxLayout();
    header->addWidget(mIcon);
    header->addWidget(mTitle, 1);

    mFields = new QWidget();
    mForm = new QFormLayout(mFields);
    mForm->setContentsMargins(0, 0, 0, 0);
    mActions = new QListWidget();
    mActions->setObjectName(QStringLiteral("actions"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(mFields);
    layout->addWidget(mActions, 1);
    layout->addStretch();
    Show(std::nullopt, tracker::TreeImage::Root);
}

QString CItemDetailsPage::Title() const { return mTitle->text(); }

void CItemDetailsPage::AddRow(const QString& label, const QString& value) {
    if (value.isEmpty()) return;
    auto* field = new QLabel(value);
    field->setWordWrap(true);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mForm->addRow(label, field);
}

void CItemDetailsPage::Show(const std::optional<tracker::TreeItemData>& item, tracker::TreeImage image) {
    while (mForm->rowCount() > 0) mForm->removeRow(0);
    mActions->clear();
    if (!item) {
        mIcon->clear();
        mTitle->setText(QStringLiteral("Select a controller, module or port in the tree."));
        mActions->hide();
        return;
    }
    mIcon->setPixmap(mImages.Icon(image).pixmap(32, 32));
    mTitle->setText(QString::fromStdString(item->strItemDisplayName));
    AddRow(QStringLiteral("Kind:"), KindText(*item));
    AddRow(QStringLiteral("Tip:"), QString::fromStdString(item->strToolTip));
    AddRow(QStringLiteral("Serial:"), QString::fromStdString(item->szModuleSerialNumber));
    AddRow(QStringLiteral("Key:"), QString::fromStdString(item->szConfigKey));
    if (item->enumTreeItemType == tracker::kItemPort) {
        AddRow(QStringLiteral("Description:"), QString::fromStdString(item->strDescription));
        AddRow(QStringLiteral("Options:"), QString::fromStdString(PortFlagsText(item->dwFlags)));
    }
    if (item->bModified) AddRow(QStringLiteral("State:"), QStringLiteral("Changed since the last save"));
    for (std::size_t i = 0; i < item->actions.size(); ++i) mActions->addItem(ActionText(i, item->actions[i]));
    mActions->setVisible(!item->actions.empty());
}

}  // namespace app
