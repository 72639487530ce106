#pragma once

#include "ChooserPage.h"

#include <filesystem>

class QLineEdit;
class QSpinBox;

namespace app {

// pmSystems input action (type 9): a variable of "SysVar.txt", chosen by
// name, and what the switch does with it (bit operations for a bit
// variable, value operations otherwise).
class CPageActionInputpmSystems : public CChooserPage {
    Q_OBJECT

public:
    // `folder`: where "SysVar.txt" lies; the program's folder when empty.
    explicit CPageActionInputpmSystems(QWidget* parent = nullptr, std::filesystem::path folder = {});

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

private:
    void Choose();
    void FillOperations(bool bitVariable, const std::string& current);

    std::filesystem::path mFolder;
    QLineEdit* mName;
    QLineEdit* mOffset;
    QComboBox* mOperation;
    QSpinBox* mData;
    QLineEdit* mCalculate;
    tracker::ActionRecord mFields;  // the offset fields the page does not show
};

}  // namespace app
