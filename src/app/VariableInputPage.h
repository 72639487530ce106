#pragma once

#include "ActionPage.h"

class QPushButton;

namespace common {
class IUserPrompts;
}

namespace app {

// The list of internal variables with its "New" button, shared by the two
// internal-variable pages.
class CVariableList : public QWidget {
    Q_OBJECT

public:
    CVariableList(common::IUserPrompts& prompts, QWidget* parent = nullptr);

    void Load(const std::vector<std::string>& names, const std::string& selected);
    std::string Selected() const;
    // Adds `name` and selects it; a name already in the list is refused with a message.
    bool Create(const QString& name);

signals:
    void Changed();
    void Created(const std::string& name);

private:
    common::IUserPrompts& mPrompts;
    QComboBox* mList;
    QPushButton* mNew;
};

// Internal-variable input action (type 8): what a switch does to a variable.
class CVariableInputPage : public CActionPage {
    Q_OBJECT

public:
    CVariableInputPage(common::IUserPrompts& prompts, QWidget* parent = nullptr);
    CVariableList* Variables() const { return mVariable; }

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

private:
    void UpdateLabels();

    CVariableList* mVariable;
    QComboBox* mOperation;
    QLineEdit* mValue;
};

}  // namespace app
