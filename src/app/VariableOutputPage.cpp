/*
 * Builds and drives the form for a variable output action: a shared variable list, a comparison
 * chosen from output::VariableComparisonList, a comparison value, output data and a word-wrapped
 * summary sentence. LoadFields fills the widgets from an ActionRecord and StoreFields copies them
 * back. Between those two calls, a change to the variable, comparison or value rebuilds the
 * summary through output::VariableOutputSummary and then calls Emit. Edits to the output data only
 * call Emit, and a variable created in the list is forwarded as CActionPage::VariableCreated.
 */
#include "VariableOutputPage.h"

#include "VariableInputPage.h"

#include "output/VariableComparison.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace app {

// The object names let code such as the tests find each widget with findChild.
CVariableOutputPage::CVariableOutputPage(common::IUserPrompts& prompts, QWidget* parent) : CActionPage(parent) {
    mVariable = new CVariableList(prompts);
    mComparison = new QComboBox();
    mComparison->setObjectName(QStringLiteral("Comparison"));
    mValue = new QLineEdit();
    mValue->setObjectName(QStringLiteral("Value"));
    mOutputData = new QLineEdit();
    mOutputData->setObjectName(QStringLiteral("OutputData"));
    mSummary = new QLabel();
    mSummary->setObjectName(QStringLiteral("Summary"));
    mSummary->setWordWrap(true);
    Form()->addRow(QStringLiteral("Variable:"), mVariable);
    Form()->addRow(QStringLiteral("Comparison:"), mComparison);
    Form()->addRow(QStringLiteral("Value:"), mValue);
    Form()->addRow(QStringLiteral("Output data:"), mOutputData);
    Form()->addRow(mSummary);
    // The comparison box is filled before any signal is connected, so filling it neither rebuilds
    // the summary nor calls Emit.
    FillKeyList(mComparison, output::VariableComparisonList(), {});
    // The sentence is rebuilt before Emit, so whoever reacts to Emit already sees the summary for
    // the new field values.
    auto changed = [this] {
        UpdateSummary();
        Emit();
    };
    connect(mVariable, &CVariableList::Changed, this, changed);
    connect(mVariable, &CVariableList::Created, this, &CActionPage::VariableCreated);
    connect(mComparison, &QComboBox::currentIndexChanged, this, changed);
    connect(mValue, &QLineEdit::textChanged, this, changed);
    // textEdited fires only for user edits, so setText in LoadFields does not Emit for the output
    // data; the output data also plays no part in the summary.
    connect(mOutputData, &QLineEdit::textEdited, this, &CVariableOutputPage::Emit);
}

QString CVariableOutputPage::Summary() const { return mSummary->text(); }

// The variables are loaded first, so the summary built at the end reads the selected variable.
void CVariableOutputPage::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) {
    mVariable->Load(variables, action.strVariable);
    // A new action has no comparison yet: the sentence asks for one.
    const QSignalBlocker quiet(mComparison);
    // With the blocker above in place until LoadFields returns, selecting the stored key and
    // clearing it raise no currentIndexChanged and so no Emit.
    SelectKey(mComparison, action.strVariableOperation);
    // Index -1 overrides whatever SelectKey picked for the empty key, leaving no comparison
    // selected.
    if (action.strVariableOperation.empty()) mComparison->setCurrentIndex(-1);
    // mValue is not blocked: setText emits textChanged when the text differs, which runs the
    // changed handler, including Emit.
    mValue->setText(QString::fromStdString(action.strValue));
    mOutputData->setText(QString::fromStdString(action.strOutputData));
    // Called explicitly because the blocked comparison change raised no signal to rebuild the
    // sentence.
    UpdateSummary();
}

// Mirrors LoadFields field for field; the summary label is not stored.
void CVariableOutputPage::StoreFields(tracker::ActionRecord& record) const {
    record.strVariable = mVariable->Selected();
    record.strVariableOperation = SelectedKey(mComparison);
    record.strValue = mValue->text().toStdString();
    record.strOutputData = mOutputData->text().toStdString();
}

// Rebuilds the sentence from the selected variable, the selected comparison key and the current
// value text.
void CVariableOutputPage::UpdateSummary() {
    mSummary->setText(QString::fromStdString(
        output::VariableOutputSummary(mVariable->Selected(), SelectedKey(mComparison), mValue->text().toStdString())));
}

}  // namespace app
