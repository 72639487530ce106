#pragma once

#include "ActionPage.h"
#include "FsuipcOutputPage.h"

#include "channels/avionics/AvionicsAction.h"
#include "channels/avionics/AvionicsChannels.h"
#include "channels/avionics/ChooserItem.h"

#include <filesystem>
#include <functional>
#include <optional>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace app {

// Opens the package's variable chooser; nothing when the user cancelled.
using AvionicsChooser =
    std::function<std::optional<ChooserItem>(QWidget* parent, const avionics::AvionicsChannel& channel)>;

// The package's own chooser dialog for its light or variable list, over
// the data files in `folder` (the program's folder when empty).
AvionicsChooser AvionicsVariableChooser(std::filesystem::path folder);

// The channel of an avionics output type (12, 17, 21).
const avionics::AvionicsChannel& AvionicsChannelOf(std::int32_t outputType);

// Copies what a chosen variable gives into the action's offset fields.
void ApplyAvionicsFields(const avionics::AvionicsActionFields& fields, tracker::ActionRecord& record);
// Copies the offset fields a chosen variable set, with the action's timing
// and range, from the page's copy into the stored record.
void StoreAvionicsFields(const tracker::ActionRecord& fields, tracker::ActionRecord& record);

// The rows of an avionics input page: "Input:" with the chosen variable's
// name and "..." to choose one from `listName`, then a read-only line under
// `detailsLabel` that says what the variable writes.
struct AvionicsInputRows {
    QLineEdit* name;
    QPushButton* choose;
    QLineEdit* details;
};
AvionicsInputRows AddAvionicsInputRows(QFormLayout* form, const QString& chooseTip, const QString& detailsLabel);

// The "Output:" row: the chosen variable's name and "..." to choose one.
class CAvionicsVariableRow {
public:
    CAvionicsVariableRow(QWidget* page, QFormLayout* form, const avionics::AvionicsChannel& channel,
                         AvionicsChooser chooser, std::function<void(const ChooserItem&)> chosen);
    void SetName(const std::string& name);
    QPushButton* ChooseButton() const { return mChoose; }

private:
    QLineEdit* mName;
    QPushButton* mChoose;
};

// Light output of Aircraft Simulation Technology (17) or Sim-Avionics (21):
// the output follows the chosen light's bit of its offset.
class CAvionicsLightOutputPage : public CActionPage {
    Q_OBJECT

public:
    CAvionicsLightOutputPage(std::int32_t outputType, AvionicsChooser chooser, QWidget* parent = nullptr);
    // What choosing `item` in the chooser does.
    void Choose(const ChooserItem& item);

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;
    void StoreFields(tracker::ActionRecord& record) const override;

private:
    CAvionicsVariableRow mRow;
    tracker::ActionRecord mFields;  // the offset fields as loaded or chosen
};

class CPageActionOutputAST : public CAvionicsLightOutputPage {
    Q_OBJECT

public:
    explicit CPageActionOutputAST(AvionicsChooser chooser, QWidget* parent = nullptr);
};

class CPageActionOutputSA : public CAvionicsLightOutputPage {
    Q_OBJECT

public:
    explicit CPageActionOutputSA(AvionicsChooser chooser, QWidget* parent = nullptr);
};

// pmSystems output (12): a chosen variable fills the offset fields; the
// condition that lights the output is set as on the FSUIPC output page.
class CPageActionOutputpmSystems : public CFsuipcOutputPage {
    Q_OBJECT

public:
    explicit CPageActionOutputpmSystems(AvionicsChooser chooser, QWidget* parent = nullptr);
    void Choose(const ChooserItem& item);

protected:
    void LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) override;

private:
    std::unique_ptr<CAvionicsVariableRow> mRow;
};

}  // namespace app
