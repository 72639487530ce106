#pragma once

#include <memory>

#include "ChooserPage.h"
#include "OffsetFields.h"

class QSpinBox;

namespace app {

// FSUIPC input action (type 7): which offset a switch writes and how.
class CFsuipcInputPage : public CChooserPage {
    Q_OBJECT

public:
    explicit CFsuipcInputPage(QWidget* parent = nullptr);

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

public:
    QString Problem() const override;

protected:

private:
    // "FSUIPC Offset Chooser": the chosen variable fills offset, type and name.
    void ChooseOffset();
    // The number fields are named for what the operation does with them.
    void UpdateLabels();

    std::unique_ptr<COffsetFields> mOffsetFields;
    QComboBox* mOperation;
    QSpinBox* mData;
    QSpinBox* mSleep;
    QSpinBox* mMin;
    QSpinBox* mMax;
};


}  // namespace app
