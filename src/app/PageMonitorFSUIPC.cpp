#include "PageMonitorFSUIPC.h"

#include "FsuipcMonitorReader.h"

#include "common/Settings.h"
#include "tracker/ItemMap.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace app {

namespace {

constexpr int kColumnPadding = 16;

}  // namespace

CPageMonitorFSUIPC::CPageMonitorFSUIPC(const tracker::CItemMap& items, const common::CSettings& settings,
                                       common::IStatusSink& status, QWidget* parent)
    : QWidget(parent), mItems(items), mSettings(settings), mStatus(status), mModel(this) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<b>FSUIPC Offset Monitor</b>"));
    mInfo = new QLabel();
    mInfo->setObjectName(QStringLiteral("MonitorInfo"));
    mList = new QTreeView();
    mList->setObjectName(QStringLiteral("MonitorList"));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setAllColumnsShowFocus(true);
    mList->setModel(&mModel);
    mList->header()->setStretchLastSection(false);
    layout->addWidget(title);
    layout->addWidget(mInfo);
    layout->addWidget(mList, 1);
}

CPageMonitorFSUIPC::~CPageMonitorFSUIPC() = default;

QString CPageMonitorFSUIPC::InfoText() const { return mInfo->text(); }

void CPageMonitorFSUIPC::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    std::vector<MonitorRow> rows = CollectMonitorRows(mItems);
    if (mSettings.GetBool("fsuipcdisabled")) {
        mInfo->setText(QString::fromLatin1(kDisabledText));
        mInfo->show();
        for (MonitorRow& row : rows) row.value = "N/A";
        SizeColumns(mModel.SetRows(std::move(rows)));
        emit Refreshed();
        return;
    }
    mInfo->clear();
    mInfo->hide();
    // The offsets show at once; their values follow from the reader.
    std::unordered_map<std::string, std::string> shownValues;
    for (const MonitorRow& shown : mModel.Rows()) shownValues.emplace(shown.key, shown.value);
    for (MonitorRow& row : rows) {
        if (auto at = shownValues.find(row.key); at != shownValues.end()) row.value = at->second;
    }
    SizeColumns(mModel.SetRows(std::move(rows)));
    if (!mReader) {
        // The reader's thread hands the rows to the GUI thread; Qt drops them
        // when the page is gone by then (the reader stops before the page goes).
        mReader = std::make_unique<CFsuipcMonitorReader>(mItems, mStatus, [this](std::vector<MonitorRow> read) {
            QMetaObject::invokeMethod(
                this, [this, read = std::move(read)]() mutable { ShowRows(std::move(read)); }, Qt::QueuedConnection);
        });
    }
    mReader->Resume(mSettings.GetInt("fsuipcreadinterval"));
}

void CPageMonitorFSUIPC::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (mReader) mReader->Pause();
}

void CPageMonitorFSUIPC::ShowRows(std::vector<MonitorRow> rows) {
    SizeColumns(mModel.SetRows(std::move(rows)));
    if (mReader) mReader->Delivered();
    emit Refreshed();
}

void CPageMonitorFSUIPC::SizeColumns(const std::vector<int>& changedRows) {
    // Measured from the texts, only those that changed: a full pass over a
    // long list would cost the window more than the reads save it.
    const int columns = mModel.columnCount();
    const bool all = static_cast<int>(mColumnWidths.size()) != columns ||
                     static_cast<int>(changedRows.size()) == mModel.rowCount();
    const QFontMetrics metrics = mList->fontMetrics();
    if (all) {
        mColumnWidths.assign(static_cast<std::size_t>(columns), 0);
        for (int column = 0; column < columns; ++column) {
            const QString header = mModel.headerData(column, Qt::Horizontal).toString();
            mColumnWidths[static_cast<std::size_t>(column)] = metrics.horizontalAdvance(header);
        }
    }
    const auto& rows = mModel.Rows();
    for (const int row : changedRows) {
        const MonitorRow& shown = rows[static_cast<std::size_t>(row)];
        const std::string* texts[] = {&shown.key, &shown.name, &shown.value};
        for (int column = all ? 0 : 2; column < columns; ++column) {
            int& width = mColumnWidths[static_cast<std::size_t>(column)];
            width = std::max(width,
                             metrics.horizontalAdvance(QString::fromStdString(*texts[static_cast<std::size_t>(column)])));
        }
    }
    for (int column = 0; column < columns; ++column) {
        const int width = mColumnWidths[static_cast<std::size_t>(column)] + kColumnPadding;
        if (mList->columnWidth(column) != width) mList->setColumnWidth(column, width);
    }
}

}  // namespace app
