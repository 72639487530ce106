#pragma once

#include "tracker/ActionRecord.h"

#include <QComboBox>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QFormLayout;
class QLabel;
class QLineEdit;

namespace app {

// The editing page of one action type. A page keeps the action it was
// loaded with and gives back a record that holds the name, type and
// direction and exactly the fields of its type, all others empty.
class CActionPage : public QWidget {
    Q_OBJECT

public:
    explicit CActionPage(QWidget* parent = nullptr);

    void Load(const tracker::ActionRecord& action, const std::vector<std::string>& variables);
    tracker::ActionRecord Record() const;
    // What still keeps the action from working (a field not valid yet), or
    // empty. The page marks such fields itself; the window does not hand an
    // action with a problem to the running outputs while it is being typed.
    virtual QString Problem() const { return {}; }

signals:
    // The user changed a field.
    void Edited();
    // The user created an internal variable on the page.
    void VariableCreated(const std::string& name);

protected:
    virtual void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) = 0;
    // Fills the fields of the page's type into `record`.
    virtual void StoreFields(tracker::ActionRecord& record) const = 0;
    // Call when a field changed.
    void Emit();
    bool Loading() const { return mLoading; }

    QFormLayout* Form() const { return mForm; }
    const tracker::ActionRecord& Loaded() const { return mLoaded; }

private:
    QLabel* mTitle;
    QFormLayout* mForm;
    tracker::ActionRecord mLoaded;
    bool mLoading = false;
};

// The record an action of `type` starts with: name, type and direction only.
tracker::ActionRecord NewAction(std::int32_t type, std::int32_t direction);

// An offset in the page's text: hex with or without "0x"; nothing when it is
// not a number of 0 to FFFF.
std::optional<std::int32_t> ParseOffset(const QString& text);
QString OffsetText(std::int32_t offset);

// Fills a list with (key, text) rows and selects `key` (the first row when absent).
template <typename Rows>
void FillKeyList(QComboBox* list, const Rows& rows, const std::string& key);
std::string SelectedKey(const QComboBox* list);
void SelectKey(QComboBox* list, const std::string& key);

}  // namespace app

template <typename Rows>
void app::FillKeyList(QComboBox* list, const Rows& rows, const std::string& key) {
    list->clear();
    for (const auto& row : rows) list->addItem(QString::fromUtf8(row.text), QString::fromUtf8(row.key));
    SelectKey(list, key);
}
