/*
 * Declares the page for a variable output action, which exposes the shared variable list through
 * Variables and the current summary sentence through Summary, in addition to the fields it loads
 * and stores.
 */
#pragma once

#include "ActionPage.h"

namespace common {
class IUserPrompts;
}

namespace app {

class CVariableList;

// Internal-variable output action (type 11): when a variable turns the output on.
class CVariableOutputPage : public CActionPage {
    Q_OBJECT

public:
    CVariableOutputPage(common::IUserPrompts& prompts, QWidget* parent = nullptr);
    QString Summary() const;
    CVariableList* Variables() const { return mVariable; }

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

private:
    void UpdateSummary();

    CVariableList* mVariable;
    QComboBox* mComparison;
    QLineEdit* mValue;
    QLineEdit* mOutputData;
    QLabel* mSummary;
};

}  // namespace app
