/*
 * The edit page for an action that writes a simulator offset. The offset, type and name fields
 * come from COffsetFields; an operation combo and four number fields say what is written.
 * LoadFields fills the widgets from an action record and StoreFields writes them back. Any edit
 * calls Emit, and the number fields are relabelled for the selected operation.
 */
#include "FsuipcInputPage.h"

#include "OffsetFields.h"

#include "fsuipc/WriterOperations.h"
#include "offsetcatalog/OffsetChooserDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace app {

CFsuipcInputPage::CFsuipcInputPage(QWidget* parent) : CChooserPage(parent) {
    auto* choose = new QPushButton(QStringLiteral("..."));
    choose->setObjectName(QStringLiteral("ChooseOffset"));
    choose->setToolTip(QStringLiteral("Choose a documented offset from the catalogue"));
    Form()->addRow(QStringLiteral("Offset chooser:"), choose);
    connect(choose, &QPushButton::clicked, this, &CFsuipcInputPage::ChooseOffset);
    // The offset fields add their own rows to the same form and call Emit on each change.
    mOffsetFields = std::make_unique<COffsetFields>(Form(), [this] { Emit(); });
    mOperation = new QComboBox();
    mOperation->setObjectName(QStringLiteral("Operation"));
    for (const auto& op : fsuipc::WriterOperations(fsuipc::WriterOperationList::All)) {
        // Each entry keeps the operation key as item data alongside the shown list text.
        mOperation->addItem(QString::fromLatin1(op.listText), QString::fromLatin1(op.key));
    }
    mData = NewNumberField(this);
    mData->setObjectName(QStringLiteral("Data"));
    mSleep = NewNumberField(this);
    // Only Sleep is held at zero or above; the other fields keep NewNumberField's range.
    mSleep->setMinimum(0);
    mMin = NewNumberField(this);
    mMax = NewNumberField(this);
    Form()->addRow(QStringLiteral("Operation:"), mOperation);
    Form()->addRow(QStringLiteral("Data:"), mData);
    Form()->addRow(QStringLiteral("Sleep (ms):"), mSleep);
    Form()->addRow(QStringLiteral("Minimum:"), mMin);
    Form()->addRow(QStringLiteral("Maximum:"), mMax);

    // A new operation changes which fields are used, so the labels are updated before the edit is
    // emitted.
    connect(mOperation, &QComboBox::currentIndexChanged, this, [this] {
        UpdateLabels();
        Emit();
    });
    for (QSpinBox* field : {mData, mSleep, mMin, mMax}) connect(field, &QSpinBox::valueChanged, this, &CFsuipcInputPage::Emit);
}

void CFsuipcInputPage::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    mOffsetFields->Load(action);
    SelectKey(mOperation, action.strOffsetOperation);
    mData->setValue(action.nData);
    mSleep->setValue(action.nSleep);
    mMin->setValue(action.nMin);
    mMax->setValue(action.nMax);
    // Relabels only after the operation is selected, since the labels depend on it.
    UpdateLabels();
}

void CFsuipcInputPage::StoreFields(tracker::ActionRecord& record) const {
    mOffsetFields->Store(record);
    record.strOffsetOperation = SelectedKey(mOperation);
    record.nData = mData->value();
    record.nSleep = mSleep->value();
    record.nMin = mMin->value();
    record.nMax = mMax->value();
    // Not edited here, but part of the offset fields: kept as loaded.
    record.bBit = Loaded().bBit;
    record.strCalculate = Loaded().strCalculate;
}

void CFsuipcInputPage::ChooseOffset() {
    COffsetChooserDlg chooser(this);
    // Cancelling the chooser, choosing nothing, or a variable without an offset value all leave
    // the fields unchanged.
    if (RunDialog(chooser) != QDialog::Accepted) return;
    const auto variable = chooser.SelectedVariable();
    if (!variable) return;
    const auto offset = OffsetValueOf(*variable);
    if (!offset) return;
    mOffsetFields->Fill(variable->szFieldName, *offset, OffsetTypeCodeOf(*variable));
    Emit();
}

void CFsuipcInputPage::UpdateLabels() {
    const std::string op = SelectedKey(mOperation);
    const bool bitOp = op == "setbit" || op == "resetbit" || op == "togglebit" || op == "setresetbit";
    const bool valueOp = op == "setvalue" || op == "setvaluezero";
    const bool stepOp = op == "inc" || op == "dec";
    const QString notUsed = QStringLiteral("Not Used:");
    auto label = [this, &notUsed](QWidget* field, const QString& text) { SetFieldLabel(Form(), field, text, notUsed); };
    // For "inc", Data becomes "Step:" and Maximum stays "Maximum:", while Minimum and Sleep read
    // "Not Used:". For "setresetbit", Data is "Bit:" and Sleep is "Sleep (ms):".
    label(mData, bitOp ? QStringLiteral("Bit:") : valueOp ? QStringLiteral("Value:") : stepOp ? QStringLiteral("Step:") : notUsed);
    label(mSleep, op == "setvaluezero" || op == "setresetbit" ? QStringLiteral("Sleep (ms):") : notUsed);
    label(mMin, op == "dec" ? QStringLiteral("Minimum:") : notUsed);
    label(mMax, op == "inc" ? QStringLiteral("Maximum:") : notUsed);
}

// Only the offset fields are checked; the operation and numbers never make the page invalid.
QString CFsuipcInputPage::Problem() const { return mOffsetFields->Problem(); }

}  // namespace app
