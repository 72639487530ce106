#pragma once

#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

class QLineEdit;
class QTreeWidget;

namespace common {
class IUserPrompts;
}
namespace tracker {
class CVariableStore;
}

namespace app {

// "Internal Variables Monitor": every internal variable with its value,
// refreshed twice a second while shown; variables can be created and set.
class CPageMonitorInternal : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 500;

    CPageMonitorInternal(tracker::CVariableStore& variables, common::IUserPrompts& prompts,
                         QWidget* parent = nullptr);

    QTreeWidget* List() const { return mList; }
    bool Refreshing() const { return mTimer.isActive(); }
    // Fills the list from the store.
    void Refill();
    // "&New" once a name is given: false (with a message) when one like it exists.
    bool CreateVariable(const QString& name);
    // "&Update": asks the selected variable's new value.
    void UpdateSelected();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void AskNewVariable();
    void SizeColumns();

    tracker::CVariableStore& mVariables;
    common::IUserPrompts& mPrompts;
    QTreeWidget* mList;
    QTimer mTimer;
};

// The value of one internal variable.
class CVariableValueDlg : public QDialog {
    Q_OBJECT

public:
    CVariableValueDlg(const QString& name, std::int32_t value, QWidget* parent = nullptr);
    std::int32_t Value() const;

private:
    QLineEdit* mValue;
};

}  // namespace app
