#include "StatusHistoryBar.h"

#include "common/StatusSink.h"

#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

namespace {
using List = frame::CStatusHistory::List;
constexpr std::array<List, 3> kLists {List::All, List::Informational, List::Errors};
constexpr std::array<const char*, 3> kTitles {"All Messages", "Informational", "Errors"};

std::size_t IndexOf(List list) {
    switch (list) {
    case List::Informational: return 1;
    case List::Errors: return 2;
    case List::All: break;
    }
    return 0;
}
}  // namespace

CStatusHistoryBar::CStatusHistoryBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatusHistoryBar"));
    auto* tabs = new QTabWidget(this);
    tabs->setTabPosition(QTabWidget::South);
    tabs->setDocumentMode(true);
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        auto* list = new QTreeWidget(tabs);
        list->setColumnCount(1);
        list->setHeaderLabels({QStringLiteral("Message")});
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        mLists[i] = list;
        tabs->addTab(list, QString::fromLatin1(kTitles[i]));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
    setWindowTitle(QStringLiteral("Status Message History"));
}

QTreeWidget* CStatusHistoryBar::ListOf(List list) const { return mLists[IndexOf(list)]; }

void CStatusHistoryBar::Push(QTreeWidget* list, const QString& text) {
    // Posters often end a text with a line feed; it adds nothing to a list row.
    QString shown = text;
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) shown.chop(1);
    auto* row = new QTreeWidgetItem({shown});
    row->setToolTip(0, shown);
    list->insertTopLevelItem(0, row);
    while (list->topLevelItemCount() > static_cast<int>(frame::CStatusHistory::kMaxMessages)) {
        delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
    }
}

void CStatusHistoryBar::Add(const QString& text, int kind) {
    Push(ListOf(List::All), text);
    if (kind >= 1 && kind <= 3) Push(ListOf(List::Informational), text);
    if (common::IsErrorKind(kind)) Push(ListOf(List::Errors), text);
}

void CStatusHistoryBar::Load(const frame::CStatusHistory& history) {
    for (List list : kLists) {
        QTreeWidget* widget = ListOf(list);
        widget->clear();
        const auto& messages = history.Messages(list);
        // Newest first in both.
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) Push(widget, QString::fromStdString(*it));
    }
}

int CStatusHistoryBar::Count(List list) const { return ListOf(list)->topLevelItemCount(); }

QString CStatusHistoryBar::Message(List list, int row) const {
    const QTreeWidgetItem* item = ListOf(list)->topLevelItem(row);
    return item ? item->text(0) : QString();
}

}  // namespace app
