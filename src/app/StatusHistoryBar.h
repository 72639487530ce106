#pragma once

#include "frame/StatusHistory.h"

#include <QWidget>

#include <array>

class QTreeWidget;

namespace app {

// The "Status Message History" pane: the lists "All Messages",
// "Informational" and "Errors", newest first, at most 200 messages each.
class CStatusHistoryBar : public QWidget {
    Q_OBJECT

public:
    explicit CStatusHistoryBar(QWidget* parent = nullptr);

    // Shows what `history` holds now (when the pane is made).
    void Load(const frame::CStatusHistory& history);
    // A new message of `kind`: into "All Messages" and the list of its kind.
    void Add(const QString& text, int kind);

    int Count(frame::CStatusHistory::List list) const;
    QString Message(frame::CStatusHistory::List list, int row) const;

private:
    QTreeWidget* ListOf(frame::CStatusHistory::List list) const;
    static void Push(QTreeWidget* list, const QString& text);

    std::array<QTreeWidget*, 3> mLists {};  // owned by the tab widget
};

}  // namespace app
