/*
 * Turns the configured actions into the rows of the Offset Monitor, measures the pixel width of
 * each column's text and serves the rows to a view as a flat three-column table.
 * CollectMonitorRows builds the list with empty values. MeasureMonitorColumns sizes the columns
 * from that same list. SetRows hands a new list to the model: a list with different keys or names
 * resets the model, while a list with the same keys and names only signals the value cells.
 */
#include "MonitorRows.h"

#include "tracker/ItemMap.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unordered_map>

namespace app {

namespace {

enum Column { kColumnOffset, kColumnName, kColumnValue, kColumnCount };

// The precision ".04" pads to at least four hex digits, so 0x2A gives "002A" while 0x12345 gives
// "12345". Sixteen bytes hold the eight digits of any 32-bit value plus the terminator.
std::string OffsetKey(std::uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%.04X", offset);
    return text;
}

}  // namespace

std::vector<MonitorRow> CollectMonitorRows(const tracker::CItemMap& items) {
    std::vector<MonitorRow> rows;
    // Maps an offset to the index of its row, so a repeated offset reuses the row made by its
    // first action and rows stay in the order offsets first appear.
    std::unordered_map<std::int32_t, std::size_t> rowOfOffset;
    for (const auto& item : items.Items()) {
        for (const auto& action : item->actions) {
            if (action.nOffset == 0) continue;
            // try_emplace only inserts when the offset is new, and otherwise points at the
            // existing index. For example, actions on 0x10, 0x20, 0x10 give two rows, and the
            // third action updates row 0.
            auto [at, added] = rowOfOffset.try_emplace(action.nOffset, rows.size());
            if (added) {
                MonitorRow row;
                row.offset = static_cast<std::uint32_t>(action.nOffset);
                row.key = OffsetKey(row.offset);
                // Most actions carry no name of their own; the offset's name says more than nothing.
                row.name = action.strDisplayName.empty() ? action.strOffsetName : action.strDisplayName;
                rows.push_back(std::move(row));
            }
            // Every action on the offset reads it in turn; what the last one reads is what stays shown.
            MonitorRow& row = rows[at->second];
            // Type and conversion are overwritten on every visit, unlike key and name, which are
            // set once.
            row.type = action.nOffsetType;
            row.conversion = action.strCalculate;
        }
    }
    return rows;
}

MonitorColumnWidths MeasureMonitorColumns(const QFontMetrics& metrics, const std::vector<MonitorRow>& rows) {
    MonitorColumnWidths widths {};
    for (const MonitorRow& row : rows) {
        // The order of the texts follows the Column enum, so widths[0] is the offset column. A
        // column whose texts are all empty keeps width 0.
        const std::string* texts[] = {&row.key, &row.name, &row.value};
        for (std::size_t column = 0; column < widths.size(); ++column) {
            if (texts[column]->empty()) continue;
            widths[column] = std::max(widths[column], metrics.horizontalAdvance(QString::fromStdString(*texts[column])));
        }
    }
    return widths;
}

int CMonitorRowsModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows, which keeps the model a flat table.
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

int CMonitorRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant CMonitorRowsModel::data(const QModelIndex& index, int role) const {
    // The index is checked against the row count as well as for validity.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(mRows.size())) return {};
    const MonitorRow& row = mRows[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case kColumnOffset: return QString::fromStdString(row.key);
    case kColumnName: return QString::fromStdString(row.name);
    case kColumnValue: return QString::fromStdString(row.value);
    default: return {};
    }
}

QVariant CMonitorRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
    case kColumnOffset: return QStringLiteral("Offset");
    case kColumnName: return QStringLiteral("Name");
    case kColumnValue: return QStringLiteral("Value");
    default: return {};
    }
}

std::vector<int> CMonitorRowsModel::SetRows(std::vector<MonitorRow> rows) {
    std::vector<int> changed;
    // Only key and name are compared. A list that differs only in type, conversion or value counts
    // as the same rows.
    const bool sameRows = rows.size() == mRows.size() &&
                          std::equal(rows.begin(), rows.end(), mRows.begin(), [](const auto& a, const auto& b) {
                              return a.key == b.key && a.name == b.name;
                          });
    if (!sameRows) {
        // The rows are swapped between begin and end reset, so attached views never see a
        // half-replaced list. Every index is then reported: three rows return {0, 1, 2}.
        beginResetModel();
        mRows = std::move(rows);
        endResetModel();
        changed.resize(mRows.size());
        std::iota(changed.begin(), changed.end(), 0);
        return changed;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value != mRows[i].value) changed.push_back(static_cast<int>(i));
        mRows[i] = std::move(rows[i]);
    }
    if (!changed.empty()) {
        // A single signal spans the first to the last changed row in the value column. Changed
        // rows {2, 7} repaint rows 2 to 7, including the unchanged ones between them.
        emit dataChanged(index(changed.front(), kColumnValue), index(changed.back(), kColumnValue),
                         {Qt::DisplayRole});
    }
    return changed;
}

}  // namespace app
