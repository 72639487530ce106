#pragma once

#include "channels/avionics/ChooserItem.h"

#include <QDialog>

class QTreeWidget;

namespace app {

// The details of one avionics variable: its name, type, offset, bit (when it
// has one), multiplier and comment, one row each.
class CpmSystemsDetailDlg : public QDialog {
    Q_OBJECT

public:
    explicit CpmSystemsDetailDlg(const ChooserItem& item, QWidget* parent = nullptr);

    QTreeWidget* List() const { return mList; }

private:
    QTreeWidget* mList;
};

}  // namespace app
