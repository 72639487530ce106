#pragma once

#include "tracker/TreeItemData.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

namespace app {

// One row per field of the record, labelled with the field's name.
std::vector<std::pair<std::string, std::string>> ItemInfoRows(const tracker::TreeItemData& item);

// The item details dialog: the record behind a tree node, in the columns
// "Item" and "Data".
class CItemInfoDlg : public QDialog {
    Q_OBJECT

public:
    explicit CItemInfoDlg(const tracker::TreeItemData& item, QWidget* parent = nullptr);
};

}  // namespace app
