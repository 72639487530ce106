/*
 * Shows a read-only summary of the selected tree node and provides two helpers: ItemRecord finds
 * the record behind a node, and PortFlagsText names a port's options. Show clears the form, the
 * action list and the picture, then rebuilds rows from the record, leaving out empty values. For a
 * module with a product number that fits two bytes, it loads the board picture from the plug-in
 * folder. The kind text comes from the record's item type, falling back to the node's picture for
 * ports and for unknown types.
 */
#include "ItemDetailsPage.h"

#include "ModulePictureDlg.h"
#include "TreeImages.h"

#include "tracker/ItemMap.h"

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

#include <vector>

namespace app {

namespace {

// Nodes outside the item map (actions, monitors) may carry no kind: their picture tells it.
QString KindOfImage(tracker::TreeImage image) {
    // Any picture not listed falls through to "Item" after the switch.
    switch (image) {
    case tracker::TreeImage::Root: return QStringLiteral("Controllers");
    case tracker::TreeImage::Module:
    case tracker::TreeImage::ModuleUninitialised:
    case tracker::TreeImage::ModuleUnsupported: return QStringLiteral("Module");
    case tracker::TreeImage::ModuleMissing: return QStringLiteral("Module (board not connected)");
    case tracker::TreeImage::PortGroup: return QStringLiteral("Port group");
    case tracker::TreeImage::InputPort: return QStringLiteral("Input port");
    case tracker::TreeImage::OutputPort: return QStringLiteral("Output port");
    case tracker::TreeImage::DisplayPort: return QStringLiteral("Display port");
    case tracker::TreeImage::InputAction: return QStringLiteral("Input action");
    case tracker::TreeImage::OutputAction: return QStringLiteral("Output action");
    case tracker::TreeImage::Monitor: return QStringLiteral("Monitor");
    }
    return QStringLiteral("Item");
}

// Ports are told apart by their picture (input, output or display), because the item type alone
// only says "port".
QString KindText(const tracker::TreeItemData& item, tracker::TreeImage image) {
    switch (item.enumTreeItemType) {
    case tracker::kItemRoot: return QStringLiteral("Controllers");
    case tracker::kItemModule: return QStringLiteral("Module");
    case tracker::kItemMissingModule: return QStringLiteral("Module (board not connected)");
    case tracker::kItemPortGroup: return QStringLiteral("Port group");
    case tracker::kItemPort: return KindOfImage(image);
    case tracker::kItemAction: return QStringLiteral("Action");
    case tracker::kItemMonitorVariables:
    case tracker::kItemMonitorFsuipc:
    case tracker::kItemMonitorSimConnect: return QStringLiteral("Monitor");
    default: return KindOfImage(image);
    }
}

// Example: an unnamed third action reads "Action 3 - <type label> - <direction label>", because
// the number is one-based. A display name replaces the whole text.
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
    // An unknown handle yields no node and therefore no record.
    const auto* node = tree.Get(item);
    if (!node) return std::nullopt;
    if (!node->key.empty()) {
        // A keyed node whose key the map does not hold falls back to its own record, as does a
        // node without a key.
        if (auto record = items.Find(node->key)) return *record;
    }
    return node->ownData;
}

std::string PortFlagsText(std::uint32_t flags, bool outputPort) {
    std::vector<std::string> parts;
    if (outputPort) {
        // Fast flashing wins when both flash bits are set; with neither bit set the port is
        // "Solid".
        parts.push_back((flags & tracker::kFlagFlashFast)   ? "Flash - Fast"
                        : (flags & tracker::kFlagFlashSlow) ? "Flash - Slow"
                                                            : "Solid");
    }
    if (flags & tracker::kFlagInverted) parts.push_back("Inverted");
    if (flags & tracker::kFlagVirtualToggle) parts.push_back("Virtual Toggle from momentary");
    if (flags & tracker::kFlagBlankWhenValue) parts.push_back("Blank when value");
    std::string text;
    // Parts are joined with ", " between them. An input port with no flags gives an empty string,
    // and AddRow then skips the row.
    for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

CItemDetailsPage::CItemDetailsPage(const TreeImages& images, std::filesystem::path pluginFolder, QWidget* parent)
    : QWidget(parent), mImages(images), mPluginFolder(std::move(pluginFolder)) {
    mIcon = new QLabel();
    mTitle = new QLabel();
    mTitle->setObjectName(QStringLiteral("title"));
    QFont font = mTitle->font();
    // The title is 1.4 times the normal point size, in bold.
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
    mPicture = new QLabel();
    mPicture->setObjectName(QStringLiteral("picture"));
    mPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mActionsLabel = new QLabel(QStringLiteral("Actions:"));
    mActions = new QListWidget();
    mActions->setObjectName(QStringLiteral("actions"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(mFields);
    layout->addWidget(mPicture);
    layout->addWidget(mActionsLabel);
    layout->addWidget(mActions, 1);
    layout->addStretch();
    // The page starts in the nothing-selected state.
    Show(std::nullopt, tracker::TreeImage::Root);
}

QString CItemDetailsPage::Title() const { return mTitle->text(); }

// True only when the picture label is visible and actually holds an image.
bool CItemDetailsPage::ShowsPicture() const { return !mPicture->isHidden() && !mPicture->pixmap().isNull(); }

void CItemDetailsPage::AddRow(const QString& label, const QString& value) {
    // An empty value adds no row, so fields a record leaves blank do not appear at all.
    if (value.isEmpty()) return;
    auto* field = new QLabel(value);
    field->setWordWrap(true);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mForm->addRow(label, field);
}

void CItemDetailsPage::Show(const std::optional<tracker::TreeItemData>& item, tracker::TreeImage image,
                            std::size_t ports) {
    while (mForm->rowCount() > 0) mForm->removeRow(0);
    mActions->clear();
    mPicture->clear();
    mPicture->hide();
    // With nothing selected, only the prompt in the title remains; the icon is cleared and the
    // action list hidden.
    if (!item) {
        mIcon->clear();
        mTitle->setText(QStringLiteral("Select a controller, module or port in the tree."));
        mActionsLabel->hide();
        mActions->hide();
        return;
    }
    mIcon->setPixmap(mImages.Icon(image).pixmap(32, 32));
    mTitle->setText(QString::fromStdString(item->strItemDisplayName));
    AddRow(QStringLiteral("Kind:"), KindText(*item, image));
    AddRow(QStringLiteral("Tip:"), QString::fromStdString(item->strToolTip));
    AddRow(QStringLiteral("Serial:"), QString::fromStdString(item->szModuleSerialNumber));
    AddRow(QStringLiteral("Key:"), QString::fromStdString(item->szConfigKey));
    if (item->enumTreeItemType == tracker::kItemPortGroup) AddRow(QStringLiteral("Ports:"), QString::number(ports));
    if (item->enumTreeItemType == tracker::kItemPort) {
        AddRow(QStringLiteral("Description:"), QString::fromStdString(item->strDescription));
        // Output and display ports get the flash wording in their options text; other ports do
        // not.
        const bool output = image == tracker::TreeImage::OutputPort || image == tracker::TreeImage::DisplayPort;
        AddRow(QStringLiteral("Options:"), QString::fromStdString(PortFlagsText(item->dwFlags, output)));
    }
    const std::int32_t product = item->nModuleProductID;
    // Only product numbers from 1 to 0xFFFF pass. Example: 0x1A2B shows as "1A2B" and loads the
    // picture for high byte 0x1A and low byte 0x2B.
    if (item->enumTreeItemType == tracker::kItemModule && product > 0 && product <= 0xFFFF) {
        AddRow(QStringLiteral("Product:"), QStringLiteral("%1").arg(product, 4, 16, QLatin1Char('0')).toUpper());
        const QImage picture = LoadModulePicture(mPluginFolder, static_cast<std::uint8_t>(product >> 8),
                                                 static_cast<std::uint8_t>(product));
        if (!picture.isNull()) {
            // A picture wider than 480 pixels is scaled to 480 with its aspect ratio kept; a
            // narrower one shows at its own size.
            mPicture->setPixmap(QPixmap::fromImage(picture.width() > 480 ? picture.scaledToWidth(480, Qt::SmoothTransformation)
                                                                         : picture));
            mPicture->show();
        }
    }
    if (item->bModified) AddRow(QStringLiteral("State:"), QStringLiteral("Changed since the last save"));
    for (std::size_t i = 0; i < item->actions.size(); ++i) mActions->addItem(ActionText(i, item->actions[i]));
    // The actions heading and list show only when the item has actions.
    mActionsLabel->setVisible(!item->actions.empty());
    mActions->setVisible(!item->actions.empty());
}

}  // namespace app
