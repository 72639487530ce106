/*
 * Edits a pmSystems input action. The variable is picked in the pmSystems chooser dialog, turned
 * into offset fields by PmSystemsInputAction and loaded back into the page; the offset fields the
 * page does not show ride along in mFields from LoadFields to StoreFields. The operation list is
 * rebuilt on each load to hold bit or value operations according to the variable's bit flag, and
 * the operation, data and calculation widgets report edits through Emit.
 */
#include "PageActionInputpmSystems.h"

#include "AvionicsOutputPages.h"
#include "OffsetFields.h"
#include "PmSystemsChooserDlg.h"

#include "channels/avionics/AvionicsAction.h"
#include "fsuipc/OffsetType.h"
#include "fsuipc/WriterOperations.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace app {

CPageActionInputpmSystems::CPageActionInputpmSystems(QWidget* parent, std::filesystem::path folder)
    : CChooserPage(parent), mFolder(std::move(folder)) {
    const auto rows = AddAvionicsInputRows(Form(), QStringLiteral("Choose the variable from the pmSystems list"),
                                           QStringLiteral("Offset:"));
    mName = rows.name;
    mOffset = rows.details;
    mOperation = new QComboBox();
    mOperation->setObjectName(QStringLiteral("Operation"));
    Form()->addRow(QStringLiteral("Operation:"), mOperation);
    mData = NewNumberField(this);
    mData->setObjectName(QStringLiteral("Data"));
    Form()->addRow(QStringLiteral("Data:"), mData);
    mCalculate = new QLineEdit();
    mCalculate->setObjectName(QStringLiteral("Calculate"));
    Form()->addRow(QStringLiteral("Calculate:"), mCalculate);

    connect(rows.choose, &QPushButton::clicked, this, &CPageActionInputpmSystems::Choose);
    connect(mOperation, &QComboBox::currentIndexChanged, this, &CPageActionInputpmSystems::Emit);
    connect(mData, &QSpinBox::valueChanged, this, &CPageActionInputpmSystems::Emit);
    connect(mCalculate, &QLineEdit::textChanged, this, &CPageActionInputpmSystems::Emit);
}

// Signals are blocked while the list is cleared and refilled, so the rebuild does not call Emit.
// Each item shows the operation's list text and keeps its key as item data, which SelectKey and
// SelectedKey work with.
void CPageActionInputpmSystems::FillOperations(bool bitVariable, const std::string& current) {
    const QSignalBlocker quiet(mOperation);
    mOperation->clear();
    const auto list = bitVariable ? fsuipc::WriterOperationList::BitOperations
                                  : fsuipc::WriterOperationList::ValueOperations;
    for (const auto& op : fsuipc::WriterOperations(list))
        mOperation->addItem(QString::fromLatin1(op.listText), QString::fromLatin1(op.key));
    SelectKey(mOperation, current);
}

void CPageActionInputpmSystems::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    // The whole record is kept so StoreFields can write back the offset fields no widget holds.
    mFields = action;
    mName->setText(QString::fromStdString(action.strOffsetName));
    // Shows the offset as "offset (type)" only when a variable is named; the type is clamped to
    // 0..7 before the lookup, so for example -1 reads as type 0 and 9 as type 7.
    mOffset->setText(action.strOffsetName.empty()
                         ? QString()
                         : QStringLiteral("%1 (%2)").arg(OffsetText(action.nOffset),
                                                         QString::fromLatin1(fsuipc::OffsetTypeListText(
                                                             static_cast<std::uint32_t>(
                                                                 std::clamp(action.nOffsetType, 0, 7))))));
    // Rebuilds the operations for this record's bit flag and selects its stored operation key.
    FillOperations(action.bBit, action.strOffsetOperation);
    mData->setValue(action.nData);
    mCalculate->setText(QString::fromStdString(action.strCalculate));
}

// Hidden fields come from the last loaded record; operation, data and calculation come from the
// widgets.
void CPageActionInputpmSystems::StoreFields(tracker::ActionRecord& record) const {
    record.strOffsetName = mFields.strOffsetName;
    record.nOffset = mFields.nOffset;
    record.nOffsetType = mFields.nOffsetType;
    record.bBit = mFields.bBit;
    record.nSleep = mFields.nSleep;
    record.nMin = mFields.nMin;
    record.nMax = mFields.nMax;
    record.strOffsetOperation = SelectedKey(mOperation);
    record.nData = mData->value();
    record.strCalculate = mCalculate->text().toStdString();
}

void CPageActionInputpmSystems::Choose() {
    CpmSystemsChooserDlg chooser(this, mFolder);
    // Cancelling, or accepting with nothing selected, leaves the page as it was.
    if (RunDialog(chooser) != QDialog::Accepted || !chooser.SelectedItem()) return;
    // The currently selected operation key goes along when turning the chosen variable into
    // fields; an empty result also leaves the page unchanged.
    const auto fields = avionics::PmSystemsInputAction(*chooser.SelectedItem(), SelectedKey(mOperation));
    if (!fields) return;
    // The chosen fields are laid over the page's current record and reloaded through LoadFields,
    // which refreshes the labels and rebuilds the operation list for the new variable's bit flag
    // before Emit reports the change.
    tracker::ActionRecord chosen = Record();
    ApplyAvionicsFields(*fields, chosen);
    LoadFields(chosen, {});
    Emit();
}

}  // namespace app
