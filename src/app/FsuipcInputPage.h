#pragma once

#include "ActionPage.h"

class QSpinBox;

namespace app {

// FSUIPC input action (type 7): which offset a switch writes and how.
class CFsuipcInputPage : public CActionPage {
    Q_OBJECT

public:
    explicit CFsuipcInputPage(QWidget* parent = nullptr);

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

private:
    // The number fields are named for what the operation does with them.
    void UpdateLabels();

    QLineEdit* mName;
    QLineEdit* mOffset;
    std::int32_t mOffsetValue = 0;  // the last offset the field held that was one
    QComboBox* mType;
    QComboBox* mOperation;
    QSpinBox* mData;
    QSpinBox* mSleep;
    QSpinBox* mMin;
    QSpinBox* mMax;
};

// Fills an offset type list: its position is the type code.
void FillOffsetTypes(QComboBox* list, std::int32_t type);
QSpinBox* NewNumberField(QWidget* page);

}  // namespace app
