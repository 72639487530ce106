#include "PortSearchDlg.h"

#include "common/UserPrompts.h"
#include "tracker/ItemMap.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <map>

namespace app {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::vector<PortMatch> FindPorts(const tracker::CItemMap& items, const std::string& text) {
    const auto all = items.Items();
    std::map<std::string, std::string> boards;  // serial -> module name
    for (const auto& item : all) {
        if (item->enumTreeItemType == tracker::kItemModule) {
            boards.emplace(item->szModuleSerialNumber, item->strItemDisplayName);
        }
    }
    const std::string wanted = Lower(text);
    std::vector<PortMatch> matches;
    for (const auto& item : all) {
        if (item->enumTreeItemType != tracker::kItemPort) continue;
        if (Lower(item->strItemDisplayName).find(wanted) == std::string::npos) continue;
        auto board = boards.find(item->szModuleSerialNumber);
        matches.push_back({item->strItemDisplayName, board == boards.end() ? item->szModuleSerialNumber : board->second,
                           item->szConfigKey});
    }
    return matches;
}

CPortSearchDlg::CPortSearchDlg(const tracker::CItemMap& items, common::IUserPrompts& prompts, QWidget* parent)
    : QDialog(parent), mItems(items), mPrompts(prompts) {
    setWindowTitle(QStringLiteral("Search for a port name"));
    mText = new QLineEdit();
    mText->setObjectName(QStringLiteral("searchtext"));
    auto* search = new QPushButton(QStringLiteral("&Search"));
    search->setDefault(true);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Port name contains:")));
    row->addWidget(mText, 1);
    row->addWidget(search);

    mResults = new QTreeWidget();
    mResults->setObjectName(QStringLiteral("results"));
    mResults->setColumnCount(2);
    mResults->setHeaderLabels({QStringLiteral("Port Name"), QStringLiteral("Board")});
    mResults->setRootIsDecorated(false);

    auto* buttons = new QDialogButtonBox();
    auto* select = buttons->addButton(QStringLiteral("Se&lect"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(mResults, 1);
    layout->addWidget(buttons);
    resize(480, 360);

    connect(search, &QPushButton::clicked, this, &CPortSearchDlg::Search);
    connect(mText, &QLineEdit::returnPressed, this, &CPortSearchDlg::Search);
    connect(mResults, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { Choose(mResults->indexOfTopLevelItem(item)); });
    connect(select, &QPushButton::clicked, this, [this] {
        if (mResults->currentItem()) Choose(mResults->indexOfTopLevelItem(mResults->currentItem()));
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CPortSearchDlg::SetSearchText(const QString& text) { mText->setText(text); }

int CPortSearchDlg::ResultCount() const { return mResults->topLevelItemCount(); }

void CPortSearchDlg::Search() {
    mResults->clear();
    mMatches.clear();
    const std::string text = mText->text().toStdString();
    if (text.empty()) {
        mPrompts.MessageBox(kNoTextMessage, common::IUserPrompts::Icon::Information, common::IUserPrompts::Buttons::Ok);
        return;
    }
    mMatches = FindPorts(mItems, text);
    for (const auto& match : mMatches) {
        mResults->addTopLevelItem(new QTreeWidgetItem(
            {QString::fromStdString(match.portName), QString::fromStdString(match.boardName)}));
    }
    mResults->resizeColumnToContents(0);
    if (!mMatches.empty()) mResults->setCurrentItem(mResults->topLevelItem(0));
}

void CPortSearchDlg::Choose(int row) {
    if (row < 0 || row >= static_cast<int>(mMatches.size())) return;
    emit PortChosen(mMatches[static_cast<std::size_t>(row)].key);
}

}  // namespace app
