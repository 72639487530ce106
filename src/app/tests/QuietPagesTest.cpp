// Filling an action page in any order posts nothing to the message history.
#include "BoundWindow.h"

#include "app/ActionPage.h"
#include "app/StatusHistoryBar.h"

#include "tracker/ActionRecord.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using apptest::kGearGreen;
using List = frame::CStatusHistory::List;

class QuietPagesTest : public apptest::BoundWindowTest {
public:
    // Loops until Posted stays the same across one 200 ms wait; starting shown at -1 forces at
    // least one wait. Only then does it add an output action to the gear-green node and return
    // that action's page.
    app::CActionPage* NewOutputAction() {
        // What the start-up posts has arrived before the page is filled.
        for (int shown = -1; shown != Posted();) {
            shown = Posted();
            QTest::qWait(200);
        }
        EXPECT_TRUE(window->AddAction(Node(kGearGreen), tracker::kActionFsuipcOutput, tracker::kDirectionOutput));
        return window->ActionPage(tracker::kActionFsuipcOutput);
    }
    // Counts every message in the history; this is the number the tests keep from growing.
    int Posted() const { return window->HistoryBar()->Count(List::All); }
};

// One named way to fill part of the page. The name is collected into the failure message.
struct Step {
    const char* name;
    std::function<void(app::CActionPage*)> fill;
};

// The steps set the values the first test checks at the end: offset 0x0BE8, type index 3, a range
// kind from 5 to 10, and the expression.
const Step kSteps[] = {
    {"offset",
     [](app::CActionPage* page) {
         auto* offset = page->findChild<QLineEdit*>(QStringLiteral("Offset"));
         offset->clear();
         QTest::keyClicks(offset, "0BE8");
     }},
    {"type", [](app::CActionPage* page) { page->findChild<QComboBox*>(QStringLiteral("OffsetType"))->setCurrentIndex(3); }},
    {"kind",
     [](app::CActionPage* page) {
         auto* kind = page->findChild<QComboBox*>(QStringLiteral("OutputKind"));
         kind->setCurrentIndex(kind->findData(QStringLiteral("valuerangeon")));
     }},
    {"range",
     [](app::CActionPage* page) {
         page->findChild<QSpinBox*>(QStringLiteral("Min"))->setValue(5);
         page->findChild<QSpinBox*>(QStringLiteral("Max"))->setValue(10);
     }},
    {"calculate", [](app::CActionPage* page) {
         QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("Calculate")), "(# + 1) / 2");
     }},
};

TEST_F(QuietPagesTest, FillingAnOutputPageInAnyOrderPostsNothing) {
    std::vector<int> order(std::size(kSteps));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Every step first once, the rest in the order given.
    for (std::size_t firstStep = 0; firstStep < order.size(); ++firstStep) {
        std::vector<int> steps = order;
        std::rotate(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(firstStep), steps.end());
        // Each order adds a fresh action to the same node, so actions.back() below is the one just
        // filled.
        app::CActionPage* page = NewOutputAction();
        const int before = Posted();
        std::string done;
        for (int step : steps) {
            kSteps[step].fill(page);
            done += std::string(kSteps[step].name) + " ";
            // Time for the output side to look at the port.
            QTest::qWait(150);
            EXPECT_EQ(Posted(), before) << "after " << done << ": "
                                        << window->HistoryBar()->Message(List::All, 0).toStdString();
        }
        // Checks the frame's stored record, not the page, so each field must have reached the
        // frame.
        const auto stored = mainFrame.Items().Find(kGearGreen)->actions.back();
        EXPECT_EQ(stored.nOffset, 0x0BE8) << done;
        EXPECT_EQ(stored.nOffsetType, 3) << done;
        EXPECT_EQ(stored.strCalculate, "(# + 1) / 2") << done;
    }
}

TEST_F(QuietPagesTest, AFieldNotValidYetIsMarkedOnThePage) {
    app::CActionPage* page = NewOutputAction();
    auto* offset = page->findChild<QLineEdit*>(QStringLiteral("Offset"));
    auto* type = page->findChild<QComboBox*>(QStringLiteral("OffsetType"));
    offset->clear();
    QTest::keyClicks(offset, "0BE8");
    // Before a type is chosen, the page reports a problem and marks the type box through its
    // tooltip.
    EXPECT_FALSE(page->Problem().isEmpty());
    EXPECT_FALSE(type->toolTip().isEmpty()) << "the type still to choose is marked";
    type->setCurrentIndex(3);
    EXPECT_TRUE(page->Problem().isEmpty()) << page->Problem().toStdString();
    EXPECT_TRUE(type->toolTip().isEmpty());

    // Appending "Z" makes the offset text no number. The Backspace below removes the "Z" and the
    // problem clears again.
    QTest::keyClicks(offset, "Z");
    EXPECT_FALSE(page->Problem().isEmpty());
    EXPECT_FALSE(offset->toolTip().isEmpty()) << "an offset that is no number is marked";
    QTest::keyClick(offset, Qt::Key_Backspace);
    EXPECT_TRUE(page->Problem().isEmpty());
}

TEST_F(QuietPagesTest, AnIncompleteActionLeftBehindKeepsWhatWasTyped) {
    NewOutputAction();
    auto* offset = window->ActionPage(tracker::kActionFsuipcOutput)->findChild<QLineEdit*>(QStringLiteral("Offset"));
    offset->clear();
    QTest::keyClicks(offset, "0BE8");
    // Selecting the node moves away from the page; what was typed must already be stored by then.
    mainFrame.Tree().Select(Node(kGearGreen));
    const auto stored = mainFrame.Items().Find(kGearGreen)->actions.back();
    EXPECT_EQ(stored.nOffset, 0x0BE8);
    // Adding the action and filling it in are two separate undo entries.
    EXPECT_EQ(window->UndoStack()->count(), 2) << "added, then filled in";
}

}  // namespace
