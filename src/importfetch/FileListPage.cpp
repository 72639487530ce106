/*
 * A file list page that shows one folder listing as rows of name, local date and local time,
 * filtered by the page's kind. The Download button passes the selected names to onDownload; the
 * Description button and a double-click pass the current row's name to onDescribe. Each callback
 * is called only if it is set.
 */
#include "FileListPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace importfetch {

CFileListPage::CFileListPage(std::optional<FileKind> kind, QWidget* parent) : QWidget(parent), mKind(kind) {
    mList = new QTreeWidget();
    mList->setObjectName(QStringLiteral("files"));
    mList->setHeaderLabels({QStringLiteral("File name"), QStringLiteral("Date"), QStringLiteral("Time")});
    mList->setRootIsDecorated(false);
    // Extended selection lets the user download several files in one click.
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* download = new QPushButton(QStringLiteral("&Download"));
    download->setObjectName(QStringLiteral("download"));
    auto* describe = new QPushButton(QStringLiteral("D&escription..."));
    describe->setObjectName(QStringLiteral("describe"));
    connect(download, &QPushButton::clicked, this, [this] {
        // The list may be empty when nothing is selected; the receiver deals with that case.
        if (onDownload) onDownload(SelectedNames());
    });
    // The current item is used here, not the selection, so with several rows selected only the
    // focused one is described.
    auto describeCurrent = [this] {
        if (onDescribe && mList->currentItem()) onDescribe(mList->currentItem()->text(0).toStdString());
    };
    connect(describe, &QPushButton::clicked, this, describeCurrent);
    connect(mList, &QTreeWidget::itemDoubleClicked, this, describeCurrent);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(describe);
    buttons->addWidget(download);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mList);
    layout->addLayout(buttons);
}

void CFileListPage::SetFiles(const std::vector<ListedFile>& files) {
    mList->clear();
    for (const ListedFile& file : files) {
        // A page with no kind keeps every file; a kind page drops, for example, "readme.txt" (kind
        // None) from the Inputs page.
        if (mKind && KindOf(file.name) != *mKind) continue;
        auto* row = new QTreeWidgetItem(mList);
        row->setText(0, QString::fromStdString(file.name));
        row->setText(1, QString::fromStdString(FormatDate(file.time)));
        row->setText(2, QString::fromStdString(FormatTime(file.time)));
    }
    // Only the date and time columns are fitted to their text, because column 0 stretches to fill
    // the rest of the width.
    for (int column = 1; column < 3; ++column) mList->resizeColumnToContents(column);
}

std::vector<std::string> CFileListPage::Names() const {
    std::vector<std::string> names;
    // Names come in row order, which is the listing order after filtering.
    for (int i = 0; i < mList->topLevelItemCount(); ++i) names.push_back(mList->topLevelItem(i)->text(0).toStdString());
    return names;
}

std::vector<std::string> CFileListPage::SelectedNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < mList->topLevelItemCount(); ++i) {
        // Selected names come in row order, not in the order they were clicked.
        if (mList->topLevelItem(i)->isSelected()) names.push_back(mList->topLevelItem(i)->text(0).toStdString());
    }
    return names;
}

}  // namespace importfetch
