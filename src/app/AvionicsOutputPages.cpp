/*
 * Builds the editing pages for avionics outputs. Each page has an "Output:" row whose "..." button
 * calls an AvionicsChooser. The chooser from AvionicsVariableChooser opens the pmSystems chooser
 * for the pmSystems type, and the generic chooser over the channel's data file for any other type.
 * The avionics package turns a chosen item into offset fields, which ApplyAvionicsFields copies
 * into a record. The light pages keep that record in mFields, while the pmSystems page reloads its
 * whole FSUIPC form from it.
 */
#include "AvionicsOutputPages.h"

#include "ASTChooserDlg.h"
#include "PmSystemsChooserDlg.h"

#include "channels/avionics/AvionicsAction.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace app {

// Sleep, minimum and maximum are left as they were, so choosing a new variable keeps the action's
// timing and range.
void ApplyAvionicsFields(const avionics::AvionicsActionFields& fields, tracker::ActionRecord& record) {
    record.strOffsetName = fields.szName;
    record.nOffset = fields.nOffset;
    record.strOffsetOperation = fields.szOperation;
    record.nOffsetType = fields.nOffsetType;
    record.nData = fields.nData;
    record.bBit = fields.bBit;
    record.strCalculate = fields.szCalculate;
}

void StoreAvionicsFields(const tracker::ActionRecord& fields, tracker::ActionRecord& record) {
    record.strOffsetName = fields.strOffsetName;
    record.nOffset = fields.nOffset;
    record.strOffsetOperation = fields.strOffsetOperation;
    record.nOffsetType = fields.nOffsetType;
    record.nData = fields.nData;
    record.nSleep = fields.nSleep;
    record.nMin = fields.nMin;
    record.nMax = fields.nMax;
    record.bBit = fields.bBit;
    record.strCalculate = fields.strCalculate;
}

// Both lines are read-only, so only code fills them, after a choice.
AvionicsInputRows AddAvionicsInputRows(QFormLayout* form, const QString& chooseTip, const QString& detailsLabel) {
    AvionicsInputRows rows {};
    rows.name = new QLineEdit();
    rows.name->setObjectName(QStringLiteral("InputName"));
    rows.name->setReadOnly(true);
    rows.choose = new QPushButton(QStringLiteral("..."));
    rows.choose->setObjectName(QStringLiteral("Choose"));
    rows.choose->setToolTip(chooseTip);
    auto* row = new QHBoxLayout();
    row->addWidget(rows.name, 1);
    row->addWidget(rows.choose);
    form->addRow(QStringLiteral("Input:"), row);
    rows.details = new QLineEdit();
    rows.details->setObjectName(QStringLiteral("InputDetails"));
    rows.details->setReadOnly(true);
    form->addRow(detailsLabel, rows.details);
    return rows;
}

AvionicsChooser AvionicsVariableChooser(std::filesystem::path folder) {
    return [folder = std::move(folder)](QWidget* parent,
                                        const avionics::AvionicsChannel& channel) -> std::optional<ChooserItem> {
        // Each call builds a new dialog, which is destroyed when the lambda returns; the base
        // pointer also holds the pmSystems subclass.
        std::unique_ptr<CASTChooserDlg> dialog;
        if (channel.nOutputType == tracker::kActionPmSystemsOutput) {
            dialog = std::make_unique<CpmSystemsChooserDlg>(parent, folder);
        } else {
            dialog = std::make_unique<CASTChooserDlg>(avionics::ChooserDirection::Output, channel.szDataFile,
                                                      channel.szDisplayName, parent, folder);
        }
        // A cancelled dialog yields nothing; otherwise the item Choose stored is returned.
        if (dialog->DoModal() != 1) return std::nullopt;
        return dialog->SelectedItem();
    };
}

// An output type without a channel falls back to the first channel in the list rather than
// failing.
const avionics::AvionicsChannel& AvionicsChannelOf(std::int32_t outputType) {
    for (const auto& channel : avionics::kAvionicsChannels) {
        if (channel.nOutputType == outputType) return channel;
    }
    return avionics::kAvionicsChannels.front();
}

CAvionicsVariableRow::CAvionicsVariableRow(QWidget* page, QFormLayout* form, const avionics::AvionicsChannel& channel,
                                           AvionicsChooser chooser,
                                           std::function<void(const ChooserItem&)> chosen) {
    mName = new QLineEdit();
    mName->setObjectName(QStringLiteral("VariableName"));
    mName->setReadOnly(true);
    mChoose = new QPushButton(QStringLiteral("..."));
    mChoose->setObjectName(QStringLiteral("ChooseVariable"));
    // Without a chooser the button is disabled, since calling an empty std::function would throw.
    mChoose->setEnabled(static_cast<bool>(chooser));
    auto* row = new QHBoxLayout();
    row->addWidget(mName, 1);
    row->addWidget(mChoose);
    // Inserting at row 0 places "Output:" above any rows the page has already added to its form.
    form->insertRow(0, QStringLiteral("Output:"), row);
    QObject::connect(mChoose, &QPushButton::clicked, page,
                     [page, &channel, chooser = std::move(chooser), chosen = std::move(chosen)] {
                         if (auto item = chooser(page, channel)) chosen(*item);
                     });
}

void CAvionicsVariableRow::SetName(const std::string& name) { mName->setText(QString::fromStdString(name)); }

CAvionicsLightOutputPage::CAvionicsLightOutputPage(std::int32_t outputType, AvionicsChooser chooser, QWidget* parent)
    : CActionPage(parent),
      mRow(this, Form(), AvionicsChannelOf(outputType), std::move(chooser),
           [this](const ChooserItem& item) { Choose(item); }) {}

void CAvionicsLightOutputPage::Choose(const ChooserItem& item) {
    const auto fields = avionics::LightOutputAction(item);
    // When the item gives no fields, the page and its fields stay unchanged and no Edited is
    // emitted.
    if (!fields) return;
    ApplyAvionicsFields(*fields, mFields);
    mRow.SetName(mFields.strOffsetName);
    Emit();
}

void CAvionicsLightOutputPage::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    // The whole action is kept, but StoreFields copies only its offset, timing and range fields
    // out of it.
    mFields = action;
    mRow.SetName(action.strOffsetName);
}

void CAvionicsLightOutputPage::StoreFields(tracker::ActionRecord& record) const {
    StoreAvionicsFields(mFields, record);
}

CPageActionOutputAST::CPageActionOutputAST(AvionicsChooser chooser, QWidget* parent)
    : CAvionicsLightOutputPage(tracker::kActionAstOutput, std::move(chooser), parent) {}

CPageActionOutputSA::CPageActionOutputSA(AvionicsChooser chooser, QWidget* parent)
    : CAvionicsLightOutputPage(tracker::kActionSimAvionicsFsuipcOutput, std::move(chooser), parent) {}

CPageActionOutputpmSystems::CPageActionOutputpmSystems(AvionicsChooser chooser, QWidget* parent)
    : CFsuipcOutputPage(parent) {
    // Built after the FSUIPC page's constructor, so the row is inserted above that page's rows.
    mRow = std::make_unique<CAvionicsVariableRow>(this, Form(), AvionicsChannelOf(tracker::kActionPmSystemsOutput),
                                                  std::move(chooser),
                                                  [this](const ChooserItem& item) { Choose(item); });
}

void CPageActionOutputpmSystems::Choose(const ChooserItem& item) {
    // Starting from the current record keeps what the user set on the form, and its operation is
    // handed to the package along with the item.
    tracker::ActionRecord record = Record();
    const auto fields = avionics::PmSystemsOutputAction(item, record.strOffsetOperation);
    if (!fields) return;
    ApplyAvionicsFields(*fields, record);
    // Reloading through Load sets the loading flag, so the field updates raise no Edited; the
    // single Emit below reports the choice.
    Load(record, {});
    Emit();
}

void CPageActionOutputpmSystems::LoadFields(const tracker::ActionRecord& action,
                                            const std::vector<std::string>& variables) {
    // The base fills the FSUIPC fields first, then the row shows the variable's name.
    CFsuipcOutputPage::LoadFields(action, variables);
    mRow->SetName(action.strOffsetName);
}

}  // namespace app
