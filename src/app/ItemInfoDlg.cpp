/*
 * Lists every field of a tree item record as name/value rows for the item details dialog. The
 * helpers turn handles, flags, numbers, port properties and actions into text. The dialog shows
 * those rows in a two-column list, with each value repeated as its row's tooltip.
 */
#include "ItemInfoDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace app {

namespace {

std::string Handle(tracker::TreeHandle handle) {
    char text[16];
    // Example: handle 255 prints as "0x000000FF"; the 16-byte buffer holds those 10 characters
    // plus the terminator.
    std::snprintf(text, sizeof text, "0x%.08X", static_cast<unsigned>(handle));
    return text;
}

std::string Flag(bool value) { return value ? "True" : "False"; }
std::string Signed(std::int32_t value) { return std::to_string(value); }
std::string Unsigned(std::uint32_t value) { return std::to_string(value); }

std::string Properties(const std::map<std::int32_t, std::int32_t>& properties) {
    std::string text;
    // The map yields properties in ascending number order, for example "1 = 5, 3 = -2"; an empty
    // map gives an empty string.
    for (const auto& [number, value] : properties) {
        if (!text.empty()) text += ", ";
        text += std::to_string(number) + " = " + std::to_string(value);
    }
    return text;
}

std::string Actions(const std::vector<tracker::ActionRecord>& actions) {
    // The text starts with the count. Two actions print as "2: <name or type label> (<direction>);
    // <name or type label> (<direction>)", and no actions print as just "0".
    std::string text = std::to_string(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto& action = actions[i];
        text += i == 0 ? ": " : "; ";
        text += action.strDisplayName.empty() ? std::string(tracker::ActionTypeLabel(action.nType))
                                              : action.strDisplayName;
        text += std::string(" (") + tracker::DirectionLabel(action.nDirection) + ")";
    }
    return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ItemInfoRows(const tracker::TreeItemData& item) {
    // Each row is labelled with the field's name as written in the record, so the dialog can be
    // matched to the data structure.
    return {
        {"hTreeItem", Handle(item.hTreeItem)},
        {"strItemDisplayName", item.strItemDisplayName},
        {"bModified", Flag(item.bModified)},
        {"strToolTip", item.strToolTip},
        {"szModuleSerialNumber", item.szModuleSerialNumber},
        {"szConfigKey", item.szConfigKey},
        {"nModuleProductID", Signed(item.nModuleProductID)},
        {"nKSVDevice", Signed(item.nKSVDevice)},
        {"nCurrentViewStyle", Unsigned(static_cast<std::uint32_t>(item.nCurrentViewStyle))},
        {"nType", Signed(item.nType)},
        {"portProperties", Properties(item.portProperties)},
        {"actions", Actions(item.actions)},
        {"hParentItem", Handle(item.hParentItem)},
        {"enumTreeItemType", Signed(item.enumTreeItemType)},
        {"bFSAssignedDevice", Flag(item.bFSAssignedDevice)},
        {"bIdentify", Flag(item.bIdentify)},
        {"strDescription", item.strDescription},
        {"dwFlags", Unsigned(item.dwFlags)},
    };
}

CItemInfoDlg::CItemInfoDlg(const tracker::TreeItemData& item, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Item Details"));
    auto* list = new QTreeWidget();
    list->setObjectName(QStringLiteral("itemlist"));
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Data")});
    list->setRootIsDecorated(false);
    for (const auto& [name, value] : ItemInfoRows(item)) {
        auto* row = new QTreeWidgetItem({QString::fromStdString(name), QString::fromStdString(value)});
        // The full value is also the tooltip, so text cut off by the column stays readable.
        row->setToolTip(1, row->text(1));
        list->addTopLevelItem(row);
    }
    // Only the name column is fitted to its contents; the values take the remaining width.
    list->resizeColumnToContents(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close emits rejected, so the dialog ends through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(buttons);
    resize(520, 440);
}

}  // namespace app
