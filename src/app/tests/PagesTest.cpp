/*
 * Tests single action pages and the port page on their own, without a main window or frame.
 * EveryFieldSet fills a record in every field. OwnFields cuts that record down to the group the
 * type owns, starting from NewAction's defaults. Comparing a page's Record after Load with that
 * cut shows any field the page let through or dropped. The remaining tests drive named child
 * controls and read back Record, form labels through LabelOf, preview text, summary sentences,
 * prompts shown and port flags after Apply.
 */
#include "Controls.h"
#include "FakePrompts.h"
#include "OffsetGroup.h"
#include "app/ActionPage.h"
#include "app/CalculatePreview.h"
#include "app/FsuipcInputPage.h"
#include "app/FsuipcOutputPage.h"
#include "app/PortPage.h"
#include "app/VariableInputPage.h"
#include "app/VariableOutputPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using tracker::ActionRecord;

// Every field set, so a page that lets a field of another type through shows it.
ActionRecord EveryFieldSet(std::int32_t type, std::int32_t direction) {
    ActionRecord a;
    a.strDisplayName = "Gear down";
    a.nType = type;
    a.nDirection = direction;
    a.strTitle = "t";
    a.strClass = "c";
    a.strParentTitle = "pt";
    a.strParentClass = "pc";
    a.strFileName = "f";
    a.strMd5 = "m";
    a.strScript = "s";
    a.bRemote = true;
    a.strRemoteHost = "h";
    a.bLeaveFocus = true;
    a.strOffsetName = "Gear";
    a.nOffset = 0x0BE8;
    // The operation must be one the page of this type keeps, because OwnFields copies it into the
    // expected record. The variable operation below follows the same rule.
    a.strOffsetOperation = type == tracker::kActionFsuipcOutput ? "valuerangeon" : "setvaluezero";
    a.nOffsetType = 3;
    a.nData = 16383;
    a.nSleep = 250;
    a.nMin = 5;
    a.nMax = 10;
    a.bBit = true;
    a.strCalculate = "# / 2";
    a.strVariable = "Gear";
    a.strVariableOperation = type == tracker::kActionVariableOutput ? "gte" : "increment";
    a.strValue = "2";
    a.strOutputData = "od";
    a.strEventName = "GEAR_DOWN";
    a.strEventData = "1";
    a.nEventId = 66;
    a.strEventDescription = "d";
    return a;
}

// Only the fields a page of `type` owns, copied from `full`.
ActionRecord OwnFields(const ActionRecord& full) {
    // Starting from NewAction leaves every field outside the copied group at a new action's
    // default. That is what a page must give back for the fields it does not own.
    ActionRecord a = app::NewAction(full.nType, full.nDirection);
    a.strDisplayName = full.strDisplayName;
    // A type owns either the offset group or the four variable fields, never both.
    if (tracker::FieldsOfType(full.nType) == tracker::ActionFields::Offset) {
        apptest::CopyOffsetGroup(full, a);
    } else {
        a.strVariable = full.strVariable;
        a.strVariableOperation = full.strVariableOperation;
        a.strValue = full.strValue;
        a.strOutputData = full.strOutputData;
    }
    return a;
}

using apptest::Control;

// Returns the text of the QLabel that a form layout pairs with field, searching every form layout
// on the page. Returns an empty string when none has one.
QString LabelOf(QWidget& page, QWidget* field) {
    for (auto* form : page.findChildren<QFormLayout*>()) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field))) return label->text();
    }
    return {};
}

struct PageCase {
    std::int32_t type;
    std::int32_t direction;
};

class ActionPagesTest : public ::testing::TestWithParam<PageCase> {
protected:
    // The default branch builds a variable output page for any other type.
    std::unique_ptr<app::CActionPage> Make(std::int32_t type) {
        switch (type) {
        case tracker::kActionFsuipcInput: return std::make_unique<app::CFsuipcInputPage>();
        case tracker::kActionFsuipcOutput: return std::make_unique<app::CFsuipcOutputPage>();
        case tracker::kActionVariableInput: return std::make_unique<app::CVariableInputPage>(prompts);
        default: return std::make_unique<app::CVariableOutputPage>(prompts);
        }
    }
    apptest::FakePrompts prompts;
};

TEST_P(ActionPagesTest, KeepsExactlyTheFieldsOfItsType) {
    const ActionRecord full = EveryFieldSet(GetParam().type, GetParam().direction);
    auto page = Make(GetParam().type);
    QSignalSpy edited(page.get(), &app::CActionPage::Edited);
    // The second argument is the list of variable names the page offers.
    page->Load(full, {"Gear", "Flaps"});
    // Load fills the controls from code, and those changes must not raise Edited.
    EXPECT_EQ(edited.count(), 0) << "loading is no edit";
    EXPECT_EQ(page->Record(), OwnFields(full));
}

// One direction per type: down and up for the two inputs, output for the two outputs.
INSTANTIATE_TEST_SUITE_P(Types, ActionPagesTest,
                         ::testing::Values(PageCase {tracker::kActionFsuipcInput, tracker::kDirectionDown},
                                           PageCase {tracker::kActionVariableInput, tracker::kDirectionUp},
                                           PageCase {tracker::kActionFsuipcOutput, tracker::kDirectionOutput},
                                           PageCase {tracker::kActionVariableOutput, tracker::kDirectionOutput}));

TEST(FsuipcPagesTest, EditsLandInTheRecordAndAnInvalidOffsetKeepsTheOldOne) {
    app::CFsuipcInputPage page;
    page.Load(app::NewAction(tracker::kActionFsuipcInput, tracker::kDirectionDown), {});
    QSignalSpy edited(&page, &app::CActionPage::Edited);
    auto* offset = Control<QLineEdit>(page, "Offset");
    // Clears the default text so the keys typed form the whole offset. Lowercase hex is accepted,
    // giving 0x66C0.
    offset->clear();
    QTest::keyClicks(offset, "66c0");
    Control<QComboBox>(page, "OffsetType")->setCurrentIndex(2);
    auto* operation = Control<QComboBox>(page, "Operation");
    operation->setCurrentIndex(operation->findData(QStringLiteral("togglebit")));
    Control<QSpinBox>(page, "Data")->setValue(3);
    EXPECT_GT(edited.count(), 0);
    ActionRecord r = page.Record();
    EXPECT_EQ(r.nOffset, 0x66C0);
    EXPECT_EQ(r.nOffsetType, 2);
    EXPECT_EQ(r.strOffsetOperation, "togglebit");
    EXPECT_EQ(r.nData, 3);
    // With the "togglebit" operation, the Data spin box is labelled as a bit.
    EXPECT_EQ(LabelOf(page, Control<QSpinBox>(page, "Data")), QStringLiteral("Bit:"));

    // While the text is not a valid offset, the record keeps the last valid one.
    QTest::keyClicks(offset, "Z");  // "66c0Z" is no offset
    EXPECT_EQ(page.Record().nOffset, 0x66C0);
    // The five-digit hex value 0x10000 is refused like non-hex text, and the record still holds
    // 0x66C0.
    offset->setText(QStringLiteral("0x10000"));
    EXPECT_EQ(page.Record().nOffset, 0x66C0);
}

// Each output kind gives the Data, Min and Max spin boxes their own labels, or "Not Used:".
TEST(FsuipcPagesTest, OutputNumbersAreNamedForTheKind) {
    struct Case {
        const char* kind;
        const char* data;
        const char* min;
        const char* max;
    };
    const Case cases[] = {
        {"bit", "Bit:", "Not Used:", "Not Used:"},
        {"valueon", "Not Used:", "Value On:", "Not Used:"},
        {"valueoff", "Not Used:", "Not Used:", "Value Off:"},
        {"value", "Not Used:", "Value On:", "Value Off:"},
        {"valueoffoff", "Not Used:", "Value Off 1:", "Value Off 2:"},
        {"valueonon", "Not Used:", "Value On 1:", "Value On 2:"},
        {"valuerangeon", "Not Used:", "Range Begin:", "Range End:"},
        {"valuerangeoff", "Not Used:", "Range Begin:", "Range End:"},
        {"valuemoving", "Not Used:", "Not Used:", "Not Used:"},
        {"valuedata", "Not Used:", "Not Used:", "Not Used:"},
    };
    app::CFsuipcOutputPage page;
    page.Load(app::NewAction(tracker::kActionFsuipcOutput, tracker::kDirectionOutput), {});
    auto* kind = Control<QComboBox>(page, "OutputKind");
    for (const Case& c : cases) {
        // Selects by item data, so the stored operation text is the kind's data value, which the
        // next line checks.
        kind->setCurrentIndex(kind->findData(QString::fromLatin1(c.kind)));
        EXPECT_EQ(page.Record().strOffsetOperation, c.kind);
        EXPECT_EQ(LabelOf(page, Control<QSpinBox>(page, "Data")), QString::fromLatin1(c.data)) << c.kind;
        EXPECT_EQ(LabelOf(page, Control<QSpinBox>(page, "Min")), QString::fromLatin1(c.min)) << c.kind;
        EXPECT_EQ(LabelOf(page, Control<QSpinBox>(page, "Max")), QString::fromLatin1(c.max)) << c.kind;
    }
}

TEST(FsuipcPagesTest, CalculatePreviewFollowsTheExpressionAndTheSample) {
    app::CFsuipcOutputPage page;
    page.Load(app::NewAction(tracker::kActionFsuipcOutput, tracker::kDirectionOutput), {});
    // With no expression, the preview shows the sample unchanged.
    Control<QSpinBox>(page, "Sample")->setValue(2500);
    EXPECT_EQ(page.PreviewText(), QStringLiteral("2500"));
    QTest::keyClicks(Control<QLineEdit>(page, "Calculate"), "# / 100");
    // "# / 100" turns the sample 2500 into 25, and below it turns -300 into -3.
    EXPECT_EQ(page.PreviewText(), QStringLiteral("25"));
    EXPECT_EQ(page.Record().strCalculate, "# / 100");
    Control<QSpinBox>(page, "Sample")->setValue(-300);
    EXPECT_EQ(page.PreviewText(), QStringLiteral("-3"));

    EXPECT_EQ(app::CalculatePreview("#", 7).text, "7");
    // Only the ok flags are compared: "#H" on 255 must be exactly as valid as the literal "ff".
    EXPECT_EQ(app::CalculatePreview("#H", 255).ok, app::CalculatePreview("ff", 0).ok) << "#H is the hex text";
    // A malformed expression is not ok, yet its text is still non-empty.
    const auto broken = app::CalculatePreview("# +* 2", 1);
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.text.empty());
}

TEST(VariablePagesTest, OutputSentenceAndItsInvalidForm) {
    apptest::FakePrompts prompts;
    app::CVariableOutputPage page(prompts);
    page.Load(app::NewAction(tracker::kActionVariableOutput, tracker::kDirectionOutput), {"Gear"});
    // A new action with nothing chosen is invalid. The sentence appears once the variable, the
    // comparison and the value are all set.
    EXPECT_EQ(page.Summary(), QStringLiteral("Invalid options, please correct"));
    auto* comparison = Control<QComboBox>(page, "Comparison");
    Control<QComboBox>(page, "Variable")->setCurrentIndex(0);
    comparison->setCurrentIndex(comparison->findData(QStringLiteral("gte")));
    QTest::keyClicks(Control<QLineEdit>(page, "Value"), "2");
    EXPECT_EQ(page.Summary(), QStringLiteral("When the variable Gear is >= 2 the output will be on."));
    const ActionRecord r = page.Record();
    EXPECT_EQ(r.strVariable, "Gear");
    EXPECT_EQ(r.strVariableOperation, "gte");
    EXPECT_EQ(r.strValue, "2");
}

TEST(VariablePagesTest, NewVariableIsRegisteredAndADuplicateIsRefused) {
    apptest::FakePrompts prompts;
    app::CVariableInputPage page(prompts);
    page.Load(app::NewAction(tracker::kActionVariableInput, tracker::kDirectionDown), {"Gear"});
    QSignalSpy created(&page, &app::CActionPage::VariableCreated);
    // Creating a name that already exists fails, shows exactly one prompt with this text and emits
    // no VariableCreated.
    EXPECT_FALSE(page.Variables()->Create(QStringLiteral("Gear")));
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "A variable with this name (Gear) already exists.\nPlease choose it from the list, or "
                                "create a new one with a different name.");
    EXPECT_EQ(created.count(), 0);
    // A new name succeeds, emits VariableCreated once and becomes the record's variable.
    EXPECT_TRUE(page.Variables()->Create(QStringLiteral("Flaps")));
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(page.Record().strVariable, "Flaps");
}

TEST(PortPageTest, FlagsFollowTheOptionsAndUnknownBitsStay) {
    tracker::TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = 4;  // LED
    // 0x100 is a bit that none of the page's options set; Apply must carry it through unchanged.
    port.dwFlags = tracker::kFlagFlashSlow | 0x100;
    app::CPortPage page;
    page.Load(port);
    QSignalSpy edited(&page, &app::CPortPage::Edited);
    // Buttons are found by their text. The expected flags below show that choosing fast flash
    // removes the slow flash.
    for (auto* button : page.findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Flash - Fast") || button->text() == QStringLiteral("Inverted")) {
            button->click();
        }
    }
    EXPECT_GT(edited.count(), 0);
    // Apply writes into a copy, so port stays the input for the display case.
    tracker::TreeItemData edited1 = port;
    page.Apply(edited1);
    EXPECT_EQ(edited1.dwFlags, tracker::kFlagFlashFast | tracker::kFlagInverted | 0x100u);

    // A display port: no flashing, the blank value instead.
    port.nType = 3;
    // Loading a display port must drop this flag, since the expected flags below hold only the
    // blank flag.
    port.dwFlags = tracker::kFlagFlashFast;  // left over; a display does not flash
    page.Load(port);
    for (auto* box : page.findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Blank when value:")) box->click();
    }
    // Sets every spin box to -1, including the blank value that the property below must hold.
    for (auto* spin : page.findChildren<QSpinBox*>()) spin->setValue(-1);
    tracker::TreeItemData display = port;
    page.Apply(display);
    EXPECT_EQ(display.dwFlags, tracker::kFlagBlankWhenValue);
    EXPECT_EQ(display.Property(tracker::kPropBlankValue), -1);
}

}  // namespace
