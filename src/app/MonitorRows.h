#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QFontMetrics;

namespace tracker {
class CItemMap;
}

namespace app {

// One row of the FSUIPC Offset Monitor: an offset of the configuration,
// named after the first action on it, read the way the last action on it
// reads it.
struct MonitorRow {
    std::string key;   // the offset as "%.04X"
    std::string name;  // the first action's name, else its offset's name
    std::uint32_t offset = 0;
    std::int32_t type = 0;
    std::string conversion;
    std::string value;  // empty when the read gave no value
};

// One row per distinct non-zero offset of every action of every item, in
// item order. Values are left empty.
std::vector<MonitorRow> CollectMonitorRows(const tracker::CItemMap& items);

// The widest text of each column ("Offset", "Name", "Value") in pixels,
// headers not counted. Measuring a long list is the costly part of a
// refresh, so the reader does it on its own thread.
using MonitorColumnWidths = std::array<int, 3>;
MonitorColumnWidths MeasureMonitorColumns(const QFontMetrics& metrics, const std::vector<MonitorRow>& rows);

// The rows as a list for a view: "Offset", "Name", "Value". Setting rows
// with the same offsets as before touches only the values that changed,
// so a refresh of a long list costs the GUI thread what changed, not what
// is shown.
class CMonitorRowsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Returns the rows whose value changed (all of them when the offsets differ).
    std::vector<int> SetRows(std::vector<MonitorRow> rows);
    const std::vector<MonitorRow>& Rows() const { return mRows; }

private:
    std::vector<MonitorRow> mRows;
};

}  // namespace app
