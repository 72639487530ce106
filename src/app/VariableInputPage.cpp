#include "VariableInputPage.h"

#include "common/UserPrompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace app {

namespace {

struct Operation {
    const char* key;
    const char* text;
};

constexpr std::array<Operation, 7> kOperations{{
    {"set", "Set Value"},
    {"increment", "Increment"},
    {"decrement", "Decrement"},
    {"toggle", "Toggle (0/1)"},
    {"turnon", "Turn On"},
    {"turnoff", "Turn Off"},
    {"turnondur", "Turn on for a duration"},
}};

constexpr const char* kDuplicateName =
    "A variable with this name (%1) already exists.\nPlease choose it from the list, or create a new one with a "
    "different name.";

}  // namespace

CVariableList::CVariableList(common::IUserPrompts& prompts, QWidget* parent) : QWidget(parent), mPrompts(prompts) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mList = new QComboBox();
    mList->setObjectName(QStringLiteral("Variable"));
    mList->setMinimumContentsLength(20);
    mNew = new QPushButton(QStringLiteral("New"));
    layout->addWidget(mList, 1);
    layout->addWidget(mNew);
    connect(mList, &QComboBox::currentIndexChanged, this, &CVariableList::Changed);
    connect(mNew, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("New variable"), QStringLiteral("Name:"),
                                                   QLineEdit::Normal, QString(), &ok).trimmed();
        if (ok && !name.isEmpty()) Create(name);
    });
}

void CVariableList::Load(const std::vector<std::string>& names, const std::string& selected) {
    const QSignalBlocker quiet(mList);
    mList->clear();
    for (const auto& name : names) mList->addItem(QString::fromStdString(name));
    // A variable the store does not know (yet) still shows as the action's.
    if (!selected.empty() && mList->findText(QString::fromStdString(selected)) < 0) {
        mList->addItem(QString::fromStdString(selected));
    }
    mList->setCurrentIndex(selected.empty() ? -1 : mList->findText(QString::fromStdString(selected)));
}

std::string CVariableList::Selected() const { return mList->currentText().toStdString(); }

bool CVariableList::Create(const QString& name) {
    if (mList->findText(name) >= 0) {
        mPrompts.MessageBox(QString::fromLatin1(kDuplicateName).arg(name).toStdString(),
                            common::IUserPrompts::Icon::Warning, common::IUserPrompts::Buttons::Ok);
        return false;
    }
    emit Created(name.toStdString());
    mList->addItem(name);
    mList->setCurrentIndex(mList->count() - 1);
    return true;
}

CVariableInputPage::CVariableInputPage(common::IUserPrompts& prompts, QWidget* parent) : CActionPage(parent) {
    mVariable = new CVariableList(prompts);
    mOperation = new QComboBox();
    mOperation->setObjectName(QStringLiteral("Operation"));
    mValue = new QLineEdit();
    mValue->setObjectName(QStringLiteral("Value"));
    Form()->addRow(QStringLiteral("Variable:"), mVariable);
    Form()->addRow(QStringLiteral("Operation:"), mOperation);
    Form()->addRow(QStringLiteral("Value:"), mValue);
    FillKeyList(mOperation, kOperations, {});
    connect(mVariable, &CVariableList::Changed, this, &CVariableInputPage::Emit);
    connect(mVariable, &CVariableList::Created, this, &CActionPage::VariableCreated);
    connect(mOperation, &QComboBox::currentIndexChanged, this, [this] {
        UpdateLabels();
        Emit();
    });
    connect(mValue, &QLineEdit::textEdited, this, &CVariableInputPage::Emit);
}

void CVariableInputPage::LoadFields(const tracker::ActionRecord& action, const std::vector<std::string>& variables) {
    mVariable->Load(variables, action.strVariable);
    SelectKey(mOperation, action.strVariableOperation);
    mValue->setText(QString::fromStdString(action.strValue));
    UpdateLabels();
}

void CVariableInputPage::StoreFields(tracker::ActionRecord& record) const {
    record.strVariable = mVariable->Selected();
    record.strVariableOperation = SelectedKey(mOperation);
    record.strValue = mValue->text().toStdString();
    record.strOutputData = Loaded().strOutputData;
}

void CVariableInputPage::UpdateLabels() {
    const std::string op = SelectedKey(mOperation);
    QString text = QStringLiteral("Not Used:");
    if (op == "set") text = QStringLiteral("Value:");
    if (op == "increment" || op == "decrement") text = QStringLiteral("Step:");
    if (op == "turnondur") text = QStringLiteral("Duration (ms):");
    if (auto* label = qobject_cast<QLabel*>(Form()->labelForField(mValue))) label->setText(text);
    mValue->setEnabled(text != QStringLiteral("Not Used:"));
}

}  // namespace app
