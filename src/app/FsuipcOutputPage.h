#pragma once

#include <memory>

#include "ActionPage.h"
#include "OffsetFields.h"

class QCheckBox;
class QSpinBox;

namespace app {

// FSUIPC output action (type 10): the offset an output follows and when it
// is on, with a preview of the calculate expression on a sample value.
class CFsuipcOutputPage : public CActionPage {
    Q_OBJECT

public:
    explicit CFsuipcOutputPage(QWidget* parent = nullptr);

    // The preview's current text.
    QString PreviewText() const;

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

public:
    QString Problem() const override;

protected:

private:
    void UpdateLabels();
    void UpdatePreview();

    std::unique_ptr<COffsetFields> mOffsetFields;
    QComboBox* mKind;
    QSpinBox* mData;
    QSpinBox* mMin;
    QSpinBox* mMax;
    QCheckBox* mBit;
    QLineEdit* mCalculate;
    QSpinBox* mSample;
    QLabel* mPreview;
};

}  // namespace app
