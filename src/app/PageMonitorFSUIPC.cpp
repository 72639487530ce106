/*
 * Shows the monitored offsets of the item map in a tree view and keeps their values current while
 * the page is visible. Each showing rebuilds the rows from the items; with FSUIPC disabled the
 * values read N/A, otherwise the rows keep the values last shown and a background reader, made
 * once and resumed on each showing, supplies new rows. The reader's results are measured on its
 * thread and posted to the GUI thread, where ShowRows installs them; hiding the page pauses the
 * reader.
 */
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

// Pixels added to each column's measured width.
constexpr int kColumnPadding = 16;

}  // namespace

CPageMonitorFSUIPC::CPageMonitorFSUIPC(const tracker::CItemMap& items, const common::CSettings& settings,
                                       common::IStatusSink& status, QWidget* parent)
    : QWidget(parent), mItems(items), mSettings(settings), mStatus(status), mModel(this),
      mPosted(new CPostedCalls(this)) {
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

// Defined here, where CFsuipcMonitorReader is a complete type, since std::unique_ptr must be able
// to destroy it.
CPageMonitorFSUIPC::~CPageMonitorFSUIPC() = default;

QString CPageMonitorFSUIPC::InfoText() const { return mInfo->text(); }

void CPageMonitorFSUIPC::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    std::vector<MonitorRow> rows = CollectMonitorRows(mItems);
    // Disabled: no reader is made or resumed, so a reader from an earlier showing stays paused.
    if (mSettings.GetBool("fsuipcdisabled")) {
        mInfo->setText(QString::fromLatin1(kDisabledText));
        mInfo->show();
        for (MonitorRow& row : rows) row.value = "N/A";
        SizeColumns(MeasureMonitorColumns(mList->fontMetrics(), rows));
        mModel.SetRows(std::move(rows));
        emit Refreshed();
        return;
    }
    mInfo->clear();
    mInfo->hide();
    // The offsets show at once; their values follow from the reader.
    std::unordered_map<std::string, std::string> shownValues;
    // Old values are matched by row key; rows new to the map keep the value CollectMonitorRows
    // gave them.
    for (const MonitorRow& shown : mModel.Rows()) shownValues.emplace(shown.key, shown.value);
    for (MonitorRow& row : rows) {
        if (auto at = shownValues.find(row.key); at != shownValues.end()) row.value = at->second;
    }
    SizeColumns(MeasureMonitorColumns(mList->fontMetrics(), rows));
    mModel.SetRows(std::move(rows));
    if (!mReader) {
        // The reader's thread measures the rows and hands them to the GUI
        // thread; they are dropped when the page is gone by then (the reader
        // stops before the page goes).
        mReader = std::make_unique<CFsuipcMonitorReader>(
            mItems, mStatus, [this, font = mList->font()](std::vector<MonitorRow> read) {
                const MonitorColumnWidths widths = MeasureMonitorColumns(QFontMetrics(font), read);
                // Post carries the rows and widths over to the GUI thread, where ShowRows runs.
                mPosted->Post([this, read = std::move(read), widths]() mutable { ShowRows(std::move(read), widths); });
            });
    }
    // The interval is read at each showing, so a changed setting applies from the next time the
    // page is shown.
    mReader->Resume(mSettings.GetInt("fsuipcreadinterval"));
}

void CPageMonitorFSUIPC::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (mReader) mReader->Pause();
}

void CPageMonitorFSUIPC::ShowRows(std::vector<MonitorRow> rows, const MonitorColumnWidths& widths) {
    mModel.SetRows(std::move(rows));
    SizeColumns(widths);
    if (mReader) mReader->Delivered();
    emit Refreshed();
}

void CPageMonitorFSUIPC::SizeColumns(const MonitorColumnWidths& widths) {
    const QFontMetrics metrics = mList->fontMetrics();
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        const QString header = mModel.headerData(column, Qt::Horizontal).toString();
        // Each column is at least as wide as its header; for example content of 80 and a header of
        // 60 pixels give 96.
        const int width = std::max(widths[static_cast<std::size_t>(column)], metrics.horizontalAdvance(header)) +
                          kColumnPadding;
        // Only changed widths are set, sparing a relayout on every refresh.
        if (mList->columnWidth(column) != width) mList->setColumnWidth(column, width);
    }
}

}  // namespace app
