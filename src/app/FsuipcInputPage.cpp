#include "FsuipcInputPage.h"

#include "fsuipc/OffsetType.h"
#include "fsuipc/WriterOperations.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <climits>

namespace app {

void FillOffsetTypes(QComboBox* list, std::int32_t type) {
    list->clear();
    for (std::uint32_t code = 0; code < fsuipc::kOffsetTypeCount; ++code) {
        list->addItem(QString::fromLatin1(fsuipc::OffsetTypeListText(code)));
    }
    list->setCurrentIndex(type >= 0 && static_cast<std::uint32_t>(type) < fsuipc::kOffsetTypeCount ? type : 0);
}

QSpinBox* NewNumberField(QWidget* page) {
    auto* field = new QSpinBox(page);
    field->setRange(INT_MIN, INT_MAX);
    return field;
}

CFsuipcInputPage::CFsuipcInputPage(QWidget* parent) : CActionPage(parent) {
    mName = new QLineEdit();
    mOffset = new QLineEdit();
    mOffset->setObjectName(QStringLiteral("Offset"));
    mOffset->setPlaceholderText(QStringLiteral("0x0000"));
    mType = new QComboBox();
    mType->setObjectName(QStringLiteral("OffsetType"));
    mOperation = new QComboBox();
    mOperation->setObjectName(QStringLiteral("Operation"));
    for (const auto& op : fsuipc::WriterOperations(fsuipc::WriterOperationList::All)) {
        mOperation->addItem(QString::fromLatin1(op.listText), QString::fromLatin1(op.key));
    }
    mData = NewNumberField(this);
    mData->setObjectName(QStringLiteral("Data"));
    mSleep = NewNumberField(this);
    mSleep->setMinimum(0);
    mMin = NewNumberField(this);
    mMax = NewNumberField(this);
    Form()->addRow(QStringLiteral("Offset name:"), mName);
    Form()->addRow(QStringLiteral("Offset:"), mOffset);
    Form()->addRow(QStringLiteral("Type:"), mType);
    Form()->addRow(QStringLiteral("Operation:"), mOperation);
    Form()->addRow(QStringLiteral("Data:"), mData);
    Form()->addRow(QStringLiteral("Sleep (ms):"), mSleep);
    Form()->addRow(QStringLiteral("Minimum:"), mMin);
    Form()->addRow(QStringLiteral("Maximum:"), mMax);

    connect(mName, &QLineEdit::textEdited, this, &CFsuipcInputPage::Emit);
    connect(mOffset, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto offset = ParseOffset(text)) mOffsetValue = *offset;
        Emit();
    });
    connect(mType, &QComboBox::currentIndexChanged, this, &CFsuipcInputPage::Emit);
    connect(mOperation, &QComboBox::currentIndexChanged, this, [this] {
        UpdateLabels();
        Emit();
    });
    for (QSpinBox* field : {mData, mSleep, mMin, mMax}) connect(field, &QSpinBox::valueChanged, this, &CFsuipcInputPage::Emit);
}

void CFsuipcInputPage::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    mName->setText(QString::fromStdString(action.strOffsetName));
    mOffset->setText(OffsetText(action.nOffset));
    mOffsetValue = action.nOffset;
    FillOffsetTypes(mType, action.nOffsetType);
    SelectKey(mOperation, action.strOffsetOperation);
    mData->setValue(action.nData);
    mSleep->setValue(action.nSleep);
    mMin->setValue(action.nMin);
    mMax->setValue(action.nMax);
    UpdateLabels();
}

void CFsuipcInputPage::StoreFields(tracker::ActionRecord& record) const {
    record.strOffsetName = mName->text().toStdString();
    record.nOffset = mOffsetValue;
    record.strOffsetOperation = SelectedKey(mOperation);
    record.nOffsetType = mType->currentIndex();
    record.nData = mData->value();
    record.nSleep = mSleep->value();
    record.nMin = mMin->value();
    record.nMax = mMax->value();
    // Not edited here, but part of the offset fields: kept as loaded.
    record.bBit = Loaded().bBit;
    record.strCalculate = Loaded().strCalculate;
}

void CFsuipcInputPage::UpdateLabels() {
    const std::string op = SelectedKey(mOperation);
    const bool bitOp = op == "setbit" || op == "resetbit" || op == "togglebit" || op == "setresetbit";
    const bool valueOp = op == "setvalue" || op == "setvaluezero";
    const bool stepOp = op == "inc" || op == "dec";
    const QString notUsed = QStringLiteral("Not Used:");
    auto label = [this](QWidget* field, const QString& text) {
        if (auto* name = qobject_cast<QLabel*>(Form()->labelForField(field))) name->setText(text);
        field->setEnabled(text != QStringLiteral("Not Used:"));
    };
    label(mData, bitOp ? QStringLiteral("Bit:") : valueOp ? QStringLiteral("Value:") : stepOp ? QStringLiteral("Step:") : notUsed);
    label(mSleep, op == "setvaluezero" || op == "setresetbit" ? QStringLiteral("Sleep (ms):") : notUsed);
    label(mMin, op == "dec" ? QStringLiteral("Minimum:") : notUsed);
    label(mMax, op == "inc" ? QStringLiteral("Maximum:") : notUsed);
}

}  // namespace app
