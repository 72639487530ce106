/*
 * Builds the wizard's pages. Each page holds its instruction label in a vertical layout and asks
 * the owning CNewLogicWizard for its next id, so routing stays in the wizard. The data-kind pages
 * list two entries that carry DataKind values, and they count as complete once an entry is
 * selected. The FSUIPC condition page rebuilds on every edit: it relabels or hides the value
 * fields, restates the sentence, swaps the icon, and signals completeChanged only when
 * completeness flips. Its "..." button runs the wizard's chooser, and the fields it fills trigger
 * that same rebuild.
 */
#include "LogicWizardPages.h"

#include "ConditionPhrase.h"

#include "offsetcatalog/FSUIPCData.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace logicwizard {

namespace {

// Entries follow the map's key order, showing the display text and keeping the key as item data.
// The index starts at -1 so nothing is chosen until the user picks, and Rebuild reads -1 as an
// empty key or type.
QComboBox* DisplayList(const std::map<std::string, std::string>& table, const char* objectName) {
    auto* list = new QComboBox();
    list->setObjectName(QString::fromLatin1(objectName));
    for (const auto& [key, display] : table) list->addItem(QString::fromStdString(display), QString::fromStdString(key));
    list->setCurrentIndex(-1);
    return list;
}

}  // namespace

CLogicWizardPage::CLogicWizardPage(const QString& title, const QString& instruction, QWidget* parent)
    : QWizardPage(parent) {
    setTitle(title);
    auto* layout = new QVBoxLayout(this);
    mInstruction = new QLabel(instruction);
    mInstruction->setObjectName(QStringLiteral("Instruction"));
    mInstruction->setWordWrap(true);
    layout->addWidget(mInstruction);
}

int CLogicWizardPage::nextId() const {
    const auto* sheet = qobject_cast<const CNewLogicWizard*>(wizard());
    // Outside a CNewLogicWizard, -1 means no next page. Inside one, PendingNext is -1 except
    // during GoTo's call to next().
    return sheet ? sheet->PendingNext() : -1;
}

CDataKindPage::CDataKindPage(const QString& title, const QString& instruction, QWidget* parent)
    : CLogicWizardPage(title, instruction, parent) {
    mList = new QListWidget();
    mList->setObjectName(QStringLiteral("DataKind"));
    // The DataKind value goes under Qt::UserRole, where Chosen reads it back.
    auto add = [this](const char* text, int value) {
        auto* item = new QListWidgetItem(QString::fromLatin1(text), mList);
        item->setData(Qt::UserRole, value);
    };
    add("FSUIPC", CNewLogicWizard::kDataFsuipc);
    add("Internal Variables", CNewLogicWizard::kDataVariables);
    layout()->addWidget(mList);
    // Selection, not the current row: a list that took the focus has a
    // current row before anything is chosen.
    connect(mList, &QListWidget::itemSelectionChanged, this, &QWizardPage::completeChanged);
}

bool CDataKindPage::isComplete() const { return Chosen() != 0; }

int CDataKindPage::Chosen() const {
    const QListWidgetItem* item = mList->currentItem();
    // The item must be both current and selected. Otherwise this returns 0, which matches no
    // DataKind, so ConditionPageOf yields -1.
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

// The chooser is held by reference to the wizard's member, so each click and each Rebuild sees
// whatever that member holds at the time.
CFsuipcConditionPage::CFsuipcConditionPage(CNewLogicWizard::OffsetChooser& chooser, QWidget* parent)
    : CLogicWizardPage(QStringLiteral("Step 3 - Define monitor criteria"),
                       QStringLiteral("Please select or enter the FSUIPC data that you wish to have this instruction "
                                      "set act upon."),
                       parent),
      mChooser(chooser) {
    auto* form = new QFormLayout();
    mOffset = new QLineEdit();
    mOffset->setObjectName(QStringLiteral("Offset"));
    mChoose = new QPushButton(QStringLiteral("..."));
    mChoose->setObjectName(QStringLiteral("ChooseOffset"));
    auto* offsetRow = new QHBoxLayout();
    offsetRow->addWidget(mOffset, 1);
    offsetRow->addWidget(mChoose);
    form->addRow(QStringLiteral("Offset:"), offsetRow);
    mName = new QLineEdit();
    mName->setObjectName(QStringLiteral("Name"));
    form->addRow(QStringLiteral("Name:"), mName);
    mBit = new QLineEdit();
    mBit->setObjectName(QStringLiteral("Bit"));
    form->addRow(QStringLiteral("Bit:"), mBit);
    mType = DisplayList(CFSUIPCData::GetTypeMap(), "Type");
    form->addRow(QStringLiteral("Type:"), mType);
    mCondition = DisplayList(CFSUIPCData::GetActionMap(), "Condition");
    form->addRow(QStringLiteral("Condition:"), mCondition);
    mLabel1 = new QLabel();
    mValue1 = new QLineEdit();
    mValue1->setObjectName(QStringLiteral("Value1"));
    form->addRow(mLabel1, mValue1);
    mLabel2 = new QLabel();
    mValue2 = new QLineEdit();
    mValue2->setObjectName(QStringLiteral("Value2"));
    form->addRow(mLabel2, mValue2);
    // layout() is the QVBoxLayout made by the base constructor; this cast depends on it.
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
    auto* sentenceRow = new QHBoxLayout();
    mIcon = new QLabel();
    mSentence = new QLabel();
    mSentence->setObjectName(QStringLiteral("Sentence"));
    mSentence->setWordWrap(true);
    sentenceRow->addWidget(mIcon);
    sentenceRow->addWidget(mSentence, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(sentenceRow);

    connect(mChoose, &QPushButton::clicked, this, &CFsuipcConditionPage::ChooseOffset);
    // Name and Bit also trigger a rebuild, though the sentence uses neither.
    for (QLineEdit* field : {mOffset, mName, mBit, mValue1, mValue2}) {
        connect(field, &QLineEdit::textChanged, this, &CFsuipcConditionPage::Rebuild);
    }
    for (QComboBox* list : {mType, mCondition}) {
        connect(list, &QComboBox::currentIndexChanged, this, &CFsuipcConditionPage::Rebuild);
    }
    // The first run shows "Data 1:" and "Data 2:", the incomplete text and the warning icon.
    // mComplete stays false, so nothing is emitted.
    Rebuild();
}

bool CFsuipcConditionPage::isComplete() const { return mComplete; }

QString CFsuipcConditionPage::Sentence() const { return mSentence->text(); }

void CFsuipcConditionPage::ChooseOffset() {
    // An empty chooser does nothing; Rebuild also disables the button in that case.
    if (!mChooser) return;
    CNewLogicWizard::ChosenOffset chosen;
    if (!mChooser(this, chosen)) return;
    mOffset->setText(QString::fromStdString(chosen.offset));
    mName->setText(QString::fromStdString(chosen.name));
    // A bit selects the "bit" condition by its key. Without a bit the condition is cleared and the
    // user must choose one. Each set here fires Rebuild again.
    if (chosen.bit >= 0) {
        mBit->setText(QString::number(chosen.bit));
        mCondition->setCurrentIndex(mCondition->findData(QStringLiteral("bit")));
    } else {
        mBit->clear();
        mCondition->setCurrentIndex(-1);
    }
    // The type is matched by display text, ignoring case. A type name with no match leaves the
    // index at -1, so no type is chosen.
    mType->setCurrentIndex(mType->findText(QString::fromStdString(chosen.type), Qt::MatchFixedString));
}

void CFsuipcConditionPage::Rebuild() {
    mChoose->setEnabled(static_cast<bool>(mChooser));
    // With no condition chosen the key is empty, which gives the "Data 1:" and "Data 2:" labels.
    const std::string key = mCondition->currentIndex() < 0 ? std::string() : mCondition->currentData().toString().toStdString();
    const ConditionLabels labels = ConditionValueLabels(key);
    const std::pair<QLabel*, QLineEdit*> fields[] = {{mLabel1, mValue1}, {mLabel2, mValue2}};
    const std::string* texts[] = {&labels.first, &labels.second};
    for (std::size_t i = 0; i < 2; ++i) {
        // A field is hidden when its label is empty. For example, "valuemoving" hides both pairs.
        const bool asked = !texts[i]->empty();
        fields[i].first->setText(QString::fromStdString(*texts[i]));
        fields[i].first->setVisible(asked);
        fields[i].second->setVisible(asked);
    }
    ConditionAnswers answers;
    // Text is trimmed, so a field holding only spaces counts as empty.
    answers.offset = mOffset->text().trimmed().toStdString();
    answers.typeDisplay = mType->currentIndex() < 0 ? std::string() : mType->currentText().toStdString();
    answers.conditionKey = key;
    answers.value1 = mValue1->text().trimmed().toStdString();
    answers.value2 = mValue2->text().trimmed().toStdString();
    const bool complete = ConditionComplete(answers);
    mSentence->setText(QString::fromStdString(ConditionSentence(answers)));
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    mIcon->setPixmap(style()
                         ->standardIcon(complete ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning)
                         .pixmap(iconSize, iconSize));
    // The signal goes out only when completeness changes; the wizard's UpdateButtons listens to
    // it.
    if (complete != mComplete) {
        mComplete = complete;
        emit completeChanged();
    }
}

}  // namespace logicwizard
