#pragma once

#include <QDialog>

class QTreeWidget;

namespace app {

// "Keystroke Help": the key script vocabulary, one command a row.
class CHelpKeyStroke : public QDialog {
    Q_OBJECT

public:
    explicit CHelpKeyStroke(QWidget* parent = nullptr);

    QTreeWidget* List() const { return mList; }

private:
    QTreeWidget* mList;
};

}  // namespace app
