#pragma once

#include "MonitorRows.h"
#include "PostedCalls.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QTreeView;

namespace common {
class CSettings;
class IStatusSink;
}  // namespace common
namespace tracker {
class CItemMap;
}

namespace app {

class CFsuipcMonitorReader;

// "FSUIPC Offset Monitor": every offset of the configuration with its
// current value, refreshed every "fsuipcreadinterval" milliseconds while
// the page is shown. The reads run on the page's own thread and link; the
// window only shows what they found.
class CPageMonitorFSUIPC : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kDisabledText = "FSUIPC is currently disabled, values will not show.";

    CPageMonitorFSUIPC(const tracker::CItemMap& items, const common::CSettings& settings,
                       common::IStatusSink& status, QWidget* parent = nullptr);
    ~CPageMonitorFSUIPC() override;

    const CMonitorRowsModel& Rows() const { return mModel; }
    QTreeView* List() const { return mList; }
    QString InfoText() const;

    // GUI thread: shows rows read by the reader, with their measured widths,
    // then lets the reader go on.
    void ShowRows(std::vector<MonitorRow> rows, const MonitorColumnWidths& widths);

signals:
    // Rows were shown.
    void Refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SizeColumns(const MonitorColumnWidths& widths);

    const tracker::CItemMap& mItems;
    const common::CSettings& mSettings;
    common::IStatusSink& mStatus;
    CMonitorRowsModel mModel;
    QLabel* mInfo;
    QTreeView* mList;
    CPostedCalls* mPosted;  // the reader thread's rows reach the page through it
    std::unique_ptr<CFsuipcMonitorReader> mReader;  // made at the first showing with FSUIPC enabled
};

}  // namespace app
