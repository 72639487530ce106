#include "PmSystemsDetailDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

CpmSystemsDetailDlg::CpmSystemsDetailDlg(const ChooserItem& item, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Variable Detail"));
    mList = new QTreeWidget();
    mList->setObjectName(QStringLiteral("Detail"));
    mList->setRootIsDecorated(false);
    mList->setHeaderLabels({QString(), QStringLiteral("Data")});
    auto add = [this](const char* label, const std::string& value) {
        mList->addTopLevelItem(new QTreeWidgetItem({QString::fromUtf8(label), QString::fromStdString(value)}));
    };
    add("Name:", item.szName);
    add("Type:", item.szType);
    add("Offset:", item.szOffset);
    if (item.nValue != -1) add("Bit:", std::to_string(item.nValue));
    add("Multiplier:", item.szMultiplier);
    add("Comment:", item.szComment);
    mList->resizeColumnToContents(0);
    mList->resizeColumnToContents(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mList);
    layout->addWidget(buttons);
    resize(480, 260);
}

}  // namespace app
