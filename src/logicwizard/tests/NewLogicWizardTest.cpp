/*
 * Drives the wizard as a user would. It opens a shown wizard, clicks list entries with QTest, sets
 * fields found by object name, and calls GoNext and GoBack. Each case then checks the current
 * page, titles, the sentence, and whether the custom buttons are shown. The cases cover routing by
 * data kind, the return to the last condition page, selection versus focus, a half-filled range
 * blocking Next, modify mode without Welcome or Finish, and the offset chooser filling the page.
 */
#include "logicwizard/LogicWizardPages.h"
#include "logicwizard/NewLogicWizard.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Wizard = CNewLogicWizard;

class NewLogicWizardTest : public ::testing::Test {
protected:
    // A wizard on screen, with its pages.
    std::unique_ptr<Wizard> Open(bool modify) {
        auto wizard = std::make_unique<Wizard>(modify ? "Modify Logic Processor Wizard" : "New Logic Processor Wizard");
        // Any valid QVariant puts the wizard in modify mode.
        if (modify) wizard->SetModify(QVariant(1));
        wizard->CreatePages();
        // The wizard is shown so the lists have geometry for the clicks in Choose.
        wizard->show();
        return wizard;
    }
    // Clicks the entry as the user does.
    static void Choose(Wizard& wizard, int page, int value) {
        auto* list = static_cast<logicwizard::CDataKindPage*>(wizard.page(page))->List();
        // value - 1 works because the entries are added with values 1 and 2, in that order.
        const QRect entry = list->visualItemRect(list->item(value - 1));
        // A click both selects the entry and makes it current, which is what Chosen requires.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
    }
    template <typename T>
    static T* Field(Wizard& wizard, int page, const char* name) {
        return wizard.page(page)->findChild<T*>(QString::fromLatin1(name));
    }
    // Offset, type and condition of the FSUIPC page.
    static void FillCondition(Wizard& wizard, const char* condition) {
        Field<QLineEdit>(wizard, Wizard::kPageFsuipcCondition, "Offset")->setText("0BC0");
        // These pick items by display text, so they depend on the catalogue's display strings.
        Field<QComboBox>(wizard, Wizard::kPageFsuipcCondition, "Type")->setCurrentText("Word");
        Field<QComboBox>(wizard, Wizard::kPageFsuipcCondition, "Condition")->setCurrentText(condition);
    }
    static QString Sentence(Wizard& wizard) {
        return Field<QLabel>(wizard, Wizard::kPageFsuipcCondition, "Sentence")->text();
    }
    // A null button counts as not shown.
    static bool Shown(QAbstractButton* button) { return button && !button->isHidden(); }
};

TEST_F(NewLogicWizardTest, RoutesByDataKindAndReturnsToTheLastConditionPage) {
    auto wizard = Open(false);
    EXPECT_EQ(wizard->currentId(), Wizard::kPageWelcome);
    EXPECT_FALSE(Shown(wizard->BackButton()));
    EXPECT_TRUE(Shown(wizard->NextButton()));

    wizard->GoNext();
    EXPECT_EQ(wizard->currentId(), Wizard::kPageName);
    EXPECT_EQ(wizard->currentPage()->title(), "Step 1 - Select a name");
    EXPECT_TRUE(Shown(wizard->BackButton()));
    wizard->GoNext();
    ASSERT_EQ(wizard->currentId(), Wizard::kPageMonitorType);
    // Only Back until a data kind is chosen.
    EXPECT_FALSE(Shown(wizard->NextButton()));
    // Ignored: the page is incomplete, so the wizard stays on monitor type.
    wizard->GoNext();
    EXPECT_EQ(wizard->currentId(), Wizard::kPageMonitorType);
    Choose(*wizard, Wizard::kPageMonitorType, Wizard::kDataFsuipc);
    EXPECT_TRUE(Shown(wizard->NextButton()));
    wizard->GoNext();
    ASSERT_EQ(wizard->currentId(), Wizard::kPageFsuipcCondition);

    // Next waits for a whole sentence.
    EXPECT_FALSE(Shown(wizard->NextButton()));
    // "Moving" asks for no values, so offset, type and condition are enough for a sentence.
    FillCondition(*wizard, "Moving");
    EXPECT_EQ(Sentence(*wizard),
              "When the FSUIPC offset 0BC0 (Word) is moving / changing, this instruction set will execute.");
    EXPECT_TRUE(Field<QLineEdit>(*wizard, Wizard::kPageFsuipcCondition, "Value1")->isHidden());
    EXPECT_TRUE(Shown(wizard->NextButton()));
    wizard->GoNext();
    ASSERT_EQ(wizard->currentId(), Wizard::kPageActionType);
    EXPECT_EQ(wizard->currentPage()->title(), "Step 4 - Define action type");
    // Back from step 4 goes to the recorded condition page.
    wizard->GoBack();
    EXPECT_EQ(wizard->currentId(), Wizard::kPageFsuipcCondition);

    // Step 4 choosing internal variables leads to their page; back from step 4 returns there.
    wizard->GoNext();
    Choose(*wizard, Wizard::kPageActionType, Wizard::kDataVariables);
    wizard->GoNext();
    ASSERT_EQ(wizard->currentId(), Wizard::kPageVariableCondition);
    // Step 4 is already in the history, so this walks back to it and drops the variable page. The
    // GoBack that follows reaches the variable page again through a fresh next().
    wizard->GoNext();
    ASSERT_EQ(wizard->currentId(), Wizard::kPageActionType);
    wizard->GoBack();
    EXPECT_EQ(wizard->currentId(), Wizard::kPageVariableCondition);
    EXPECT_EQ(wizard->LastConditionPage(), Wizard::kPageVariableCondition);
}

TEST_F(NewLogicWizardTest, InternalVariablesLeadToTheirConditionPage) {
    auto wizard = Open(false);
    wizard->GoNext();
    wizard->GoNext();
    Choose(*wizard, Wizard::kPageMonitorType, Wizard::kDataVariables);
    wizard->GoNext();
    EXPECT_EQ(wizard->currentId(), Wizard::kPageVariableCondition);
    EXPECT_EQ(Field<QLabel>(*wizard, Wizard::kPageVariableCondition, "Instruction")->text(),
              "Please select (or create a new) internal variable name that you wish to have this instruction set act "
              "upon.");
    // Back from a condition page is a plain history step.
    wizard->GoBack();
    EXPECT_EQ(wizard->currentId(), Wizard::kPageMonitorType);
}

TEST_F(NewLogicWizardTest, ChoosingTheEntryThatHasTheFocusOffersNext) {
    auto wizard = Open(false);
    wizard->GoNext();
    wizard->GoNext();
    auto* list = static_cast<logicwizard::CDataKindPage*>(wizard->page(Wizard::kPageMonitorType))->List();
    // A list that took the focus has a current entry that is not chosen.
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    EXPECT_FALSE(Shown(wizard->NextButton()));
    Choose(*wizard, Wizard::kPageMonitorType, Wizard::kDataFsuipc);
    EXPECT_TRUE(Shown(wizard->NextButton()));
}

TEST_F(NewLogicWizardTest, IncompleteRangeOffersOnlyBack) {
    auto wizard = Open(false);
    wizard->GoNext();
    wizard->GoNext();
    Choose(*wizard, Wizard::kPageMonitorType, Wizard::kDataFsuipc);
    wizard->GoNext();
    // "Range On" asks for two values, and only the first is given.
    FillCondition(*wizard, "Value - Range On");
    Field<QLineEdit>(*wizard, Wizard::kPageFsuipcCondition, "Value1")->setText("10");
    EXPECT_EQ(Sentence(*wizard), "This part of the instruction set is incomplete");
    EXPECT_TRUE(Shown(wizard->BackButton()));
    EXPECT_FALSE(Shown(wizard->NextButton()));
    wizard->GoNext();
    EXPECT_EQ(wizard->currentId(), Wizard::kPageFsuipcCondition);
}

TEST_F(NewLogicWizardTest, ModifyStartsAtTheNameWithoutWelcomeAndNeverOffersFinish) {
    auto wizard = Open(true);
    // With no Welcome page set, page() returns null for its id.
    EXPECT_EQ(wizard->page(Wizard::kPageWelcome), nullptr);
    EXPECT_EQ(wizard->currentId(), Wizard::kPageName);
    EXPECT_EQ(wizard->windowTitle(), "Modify Logic Processor Wizard");
    EXPECT_FALSE(Shown(wizard->BackButton()));
    // The steps go Name, monitor type (Internal Variables chosen), variable page, step 4; on step
    // 4 nothing is chosen, so the last GoNext stays put.
    for (int step = 0; step < 4; ++step) {
        EXPECT_FALSE(Shown(wizard->button(QWizard::FinishButton))) << wizard->currentId();
        if (wizard->currentId() == Wizard::kPageMonitorType) Choose(*wizard, Wizard::kPageMonitorType, 2);
        wizard->GoNext();
    }
}

TEST_F(NewLogicWizardTest, ChosenOffsetFillsTheCondition) {
    auto wizard = std::make_unique<Wizard>("New Logic Processor Wizard");
    wizard->SetOffsetChooser([](QWidget*, Wizard::ChosenOffset& chosen) {
        // Bit 2 makes ChooseOffset select the "bit" condition.
        chosen = {"0BC8", "Parking brake", "Word", 2};
        return true;
    });
    wizard->CreatePages();
    wizard->show();
    auto* page = static_cast<logicwizard::CFsuipcConditionPage*>(wizard->page(Wizard::kPageFsuipcCondition));
    // Called directly, without the button, and without moving the wizard to this page.
    page->ChooseOffset();
    EXPECT_EQ(Field<QComboBox>(*wizard, Wizard::kPageFsuipcCondition, "Condition")->currentText(), "Bit");
    EXPECT_EQ(Field<QComboBox>(*wizard, Wizard::kPageFsuipcCondition, "Type")->currentText(), "Word");
    EXPECT_EQ(Field<QLineEdit>(*wizard, Wizard::kPageFsuipcCondition, "Bit")->text(), "2");
    // Value1, labelled "Bit:", feeds the sentence; the Bit field itself does not.
    Field<QLineEdit>(*wizard, Wizard::kPageFsuipcCondition, "Value1")->setText("2");
    EXPECT_EQ(Sentence(*wizard), "When the FSUIPC offset 0BC8 (Word) has bit 2 set, this instruction set will execute.");
}

}  // namespace
