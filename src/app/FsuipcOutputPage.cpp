/*
 * Edits an output action that watches an offset. The form holds the shared offset fields, the kind
 * of test, three number fields, a single-bit switch, a calculate expression and a live preview.
 * Changing the kind relabels the number fields through LabelsOf and UpdateLabels, so the fields
 * show which meaning the selected kind gives Data, Min and Max. Every stored field calls Emit when
 * edited, while the sample value only refreshes the preview because it never reaches the record.
 * LoadFields fills the widgets from a record and StoreFields writes the same fields back.
 */
#include "FsuipcOutputPage.h"

#include "CalculatePreview.h"
#include "OffsetFields.h"

#include "output/OutputKind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace app {

namespace {

// The form labels of the Data, Min and Max fields for one output kind; a field the kind does not
// use carries the kNotUsed label.
struct KindLabels {
    const char* data;
    const char* min;
    const char* max;
};

constexpr const char* kNotUsed = "Not Used:";

// Example: ValueRangeOn and ValueRangeOff share one set, so Min reads "Range Begin:" and Max reads
// "Range End:". Only Bit gives Data a label of its own. Any kind not listed here gets all three
// fields marked unused.
KindLabels LabelsOf(output::OutputKind kind) {
    using output::OutputKind;
    switch (kind) {
    case OutputKind::Bit: return {"Bit:", kNotUsed, kNotUsed};
    case OutputKind::ValueOn: return {kNotUsed, "Value On:", kNotUsed};
    case OutputKind::ValueOff: return {kNotUsed, kNotUsed, "Value Off:"};
    case OutputKind::Value: return {kNotUsed, "Value On:", "Value Off:"};
    case OutputKind::ValueOffOff: return {kNotUsed, "Value Off 1:", "Value Off 2:"};
    case OutputKind::ValueOnOn: return {kNotUsed, "Value On 1:", "Value On 2:"};
    case OutputKind::ValueRangeOn:
    case OutputKind::ValueRangeOff: return {kNotUsed, "Range Begin:", "Range End:"};
    default: return {kNotUsed, kNotUsed, kNotUsed};
    }
}

}  // namespace

CFsuipcOutputPage::CFsuipcOutputPage(QWidget* parent) : CActionPage(parent) {
    // The offset fields are given the page's form and a callback to Emit, so edits to the offset
    // reach the page's listeners the same way as edits to the fields below.
    mOffsetFields = std::make_unique<COffsetFields>(Form(), [this] { Emit(); });
    mKind = new QComboBox();
    mKind->setObjectName(QStringLiteral("OutputKind"));
    mData = NewNumberField(this);
    mData->setObjectName(QStringLiteral("Data"));
    mMin = NewNumberField(this);
    mMin->setObjectName(QStringLiteral("Min"));
    mMax = NewNumberField(this);
    mMax->setObjectName(QStringLiteral("Max"));
    mBit = new QCheckBox(QStringLiteral("Test a single bit"));
    mBit->setObjectName(QStringLiteral("Bit"));
    mCalculate = new QLineEdit();
    mCalculate->setObjectName(QStringLiteral("Calculate"));
    mCalculate->setPlaceholderText(QStringLiteral("# (the value), #H (the value in hex), e.g. # / 100"));
    mSample = NewNumberField(this);
    mSample->setObjectName(QStringLiteral("Sample"));
    mPreview = new QLabel();
    mPreview->setObjectName(QStringLiteral("Preview"));
    Form()->addRow(QStringLiteral("Output when:"), mKind);
    Form()->addRow(QStringLiteral("Data:"), mData);
    Form()->addRow(QStringLiteral("Min:"), mMin);
    Form()->addRow(QStringLiteral("Max:"), mMax);
    Form()->addRow(QString(), mBit);
    Form()->addRow(QStringLiteral("Calculate:"), mCalculate);
    Form()->addRow(QStringLiteral("Sample value:"), mSample);
    Form()->addRow(QStringLiteral("Result:"), mPreview);
    // The kind list is filled before its change signal is connected below, so filling it neither
    // relabels the fields nor emits an edit.
    FillKeyList(mKind, output::OutputKindList(), {});

    connect(mKind, &QComboBox::currentIndexChanged, this, [this] {
        UpdateLabels();
        Emit();
    });
    // Each stored number field reports a change the same way; the sample field is left out because
    // it only drives the preview.
    for (QSpinBox* field : {mData, mMin, mMax}) connect(field, &QSpinBox::valueChanged, this, &CFsuipcOutputPage::Emit);
    connect(mBit, &QCheckBox::toggled, this, &CFsuipcOutputPage::Emit);
    connect(mCalculate, &QLineEdit::textChanged, this, [this] {
        UpdatePreview();
        Emit();
    });
    // The sample value is not part of the record, so changing it refreshes the preview without
    // calling Emit.
    connect(mSample, &QSpinBox::valueChanged, this, &CFsuipcOutputPage::UpdatePreview);
}

QString CFsuipcOutputPage::PreviewText() const { return mPreview->text(); }

// The variable names are not used by this page. Labels and preview are refreshed explicitly after
// all fields are set, because selecting a key that is already selected fires no index change and
// would leave stale labels.
void CFsuipcOutputPage::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>&) {
    mOffsetFields->Load(action);
    SelectKey(mKind, action.strOffsetOperation);
    mData->setValue(action.nData);
    mMin->setValue(action.nMin);
    mMax->setValue(action.nMax);
    mBit->setChecked(action.bBit);
    mCalculate->setText(QString::fromStdString(action.strCalculate));
    UpdateLabels();
    UpdatePreview();
}

void CFsuipcOutputPage::StoreFields(tracker::ActionRecord& record) const {
    mOffsetFields->Store(record);
    record.strOffsetOperation = SelectedKey(mKind);
    record.nData = mData->value();
    record.nMin = mMin->value();
    record.nMax = mMax->value();
    record.bBit = mBit->isChecked();
    record.strCalculate = mCalculate->text().toStdString();
    // Outputs do not pause between writes; kept as loaded.
    record.nSleep = Loaded().nSleep;
}

void CFsuipcOutputPage::UpdateLabels() {
    // The selected key is turned back into a kind on each call, so the labels follow whatever
    // SelectKey or the user left selected.
    const KindLabels labels = LabelsOf(output::OutputKindFromKey(SelectedKey(mKind)));
    auto label = [this](QWidget* field, const char* text) {
        SetFieldLabel(Form(), field, QString::fromLatin1(text), QString::fromLatin1(kNotUsed));
    };
    label(mData, labels.data);
    label(mMin, labels.min);
    label(mMax, labels.max);
}

void CFsuipcOutputPage::UpdatePreview() {
    // The expression is evaluated on the sample value. A failed evaluation still shows its text,
    // painted dark red; a successful one clears the style again.
    const CalculateResult result = CalculatePreview(mCalculate->text().toStdString(), mSample->value());
    mPreview->setText(QString::fromStdString(result.text));
    mPreview->setStyleSheet(result.ok ? QString() : QStringLiteral("color: #b00000;"));
}

// Only the offset fields can report a problem. The kind, the numbers and the expression never
// block storing.
QString CFsuipcOutputPage::Problem() const { return mOffsetFields->Problem(); }

}  // namespace app
