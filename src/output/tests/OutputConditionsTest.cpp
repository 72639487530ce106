/*
 * Tests COutputConditions against a fake offset reader, a recording status sink, a real variable
 * store and the fixture's log file. Helpers build offset and variable actions and ports; the
 * fixture rebuilds the conditions object with chosen options and evaluates one action on an empty
 * port. The cases pin down the answers 1, 0 and -1 for each comparison kind and type, and the
 * display and compare texts that actions leave. They also cover the moving history, expression
 * errors, failed reads, disabled sources, and how a port combines its actions.
 */
#include "common/Log.h"
#include "common/StatusSink.h"
#include "output/OffsetReader.h"
#include "fsuipc/OffsetType.h"
#include "output/OutputConditions.h"
#include "output/OutputPortType.h"
#include "LoggedTest.h"
#include "tracker/ActionRecord.h"
#include "tracker/TreeItemData.h"
#include "tracker/VariableStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

using output::COutputConditions;
using output::OutputTexts;
using tracker::ActionRecord;
using tracker::TreeItemData;

// Offsets held as the simulator holds them; an offset not set fails to read.
class FakeOffsets : public output::IOffsetReader {
public:
    // Stores the value's bytes in host order, replacing anything held at that offset.
    template <typename T>
    void Set(std::uint32_t offset, T value) {
        std::vector<std::uint8_t> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);  // the test machine is little-endian, as the simulator
        mValues[offset] = bytes;
    }
    void Remove(std::uint32_t offset) { mValues.erase(offset); }

    // Fails when nothing is stored or fewer bytes are stored than asked for. Every call, failed or
    // not, is counted in `reads`, which the tests use to prove an action was never read.
    bool ReadOffset(std::uint32_t offset, void* destination, std::size_t size) override {
        ++reads;
        auto it = mValues.find(offset);
        if (it == mValues.end() || it->second.size() < size) return false;
        std::memcpy(destination, it->second.data(), size);
        return true;
    }

    int reads = 0;

private:
    std::map<std::uint32_t, std::vector<std::uint8_t>> mValues;
};

class RecordingStatus : public common::IStatusSink {
public:
    bool PostStatusText(int kind, const std::string& text) override {
        posts.emplace_back(kind, text);
        return true;
    }
    // Keeps the string id as text so the tests can compare every post the same way.
    bool PostStatusId(int stringId, int kind) override {
        posts.emplace_back(kind, std::to_string(stringId));
        return true;
    }
    std::vector<std::pair<int, std::string>> posts;
};

constexpr std::uint32_t kOffset = 0x0BC0;

// Defaults make a plain FSUIPC output action at kOffset with no expression; `opp` goes to
// strOffsetOperation, and `data` is the bit number for "bit".
ActionRecord OffsetAction(const std::string& opp, std::int32_t type, std::int32_t min = 0, std::int32_t max = 0,
                          std::int32_t data = 0, const std::string& calculate = "", std::uint32_t offset = kOffset) {
    ActionRecord action;
    action.nType = tracker::kActionFsuipcOutput;
    action.nDirection = tracker::kDirectionOutput;
    action.nOffset = static_cast<std::int32_t>(offset);
    action.strOffsetOperation = opp;
    action.nOffsetType = type;
    action.nMin = min;
    action.nMax = max;
    action.nData = data;
    action.strCalculate = calculate;
    return action;
}

ActionRecord VariableAction(const std::string& variable, const std::string& opp, const std::string& value,
                            const std::string& outputData = "") {
    ActionRecord action;
    action.nType = tracker::kActionVariableOutput;
    action.nDirection = tracker::kDirectionOutput;
    action.strVariable = variable;
    action.strVariableOperation = opp;
    action.strValue = value;
    action.strOutputData = outputData;
    return action;
}

TreeItemData Port(std::int32_t type, std::vector<ActionRecord> actions = {}) {
    TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = type;
    port.actions = std::move(actions);
    return port;
}

class OutputConditionsTest : public outputtest::LoggedTest {
protected:
    // Replaces any earlier conditions object, and with it its moving history; it must run before
    // Evaluate, which dereferences `conditions`.
    COutputConditions& Conditions(COutputConditions::Options options = {}) {
        conditions = std::make_unique<COutputConditions>(offsets, variables, status, log, options);
        return *conditions;
    }

    // Clears `texts` first so each check sees only what this action wrote; the port has no actions
    // of its own and is a LED unless asked.
    int Evaluate(const ActionRecord& action, std::int32_t portType = output::kPortLed) {
        texts = {};
        return conditions->EvaluateAction(Port(portType), action, texts);
    }

    FakeOffsets offsets;
    tracker::CVariableStore variables;
    RecordingStatus status;
    std::unique_ptr<COutputConditions> conditions;
    OutputTexts texts;
};

struct KindCase {
    const char* opp;
    std::int32_t type;
    std::uint32_t raw;  // the offset's bytes, read in the type's width
    std::int32_t min;
    std::int32_t max;
    std::int32_t data;
    int expected;
};

// Read from the rows: the range kinds and "valueonon" are on inside min..max, inclusive, while
// "valuerangeoff" and "valueoffoff" are on outside it. "valueon" and "value" are on when the value
// equals min, and "valueoff" when it differs. "bit" tests bit `data`, and 32 or -1 is always off.
// On a LED, "valuedata" and any unknown or differently cased key are off.
TEST_F(OutputConditionsTest, OutputKindsCompareTheOffsetValue) {
    const KindCase cases[] = {
        {"valuerangeon", fsuipc::OffsetLongInt, 4, 5, 10, 0, 0},
        {"valuerangeon", fsuipc::OffsetLongInt, 5, 5, 10, 0, 1},
        {"valuerangeon", fsuipc::OffsetLongInt, 10, 5, 10, 0, 1},
        {"valuerangeon", fsuipc::OffsetLongInt, 11, 5, 10, 0, 0},
        {"valuerangeoff", fsuipc::OffsetLongInt, 4, 5, 10, 0, 1},
        {"valuerangeoff", fsuipc::OffsetLongInt, 5, 5, 10, 0, 0},
        {"valuerangeoff", fsuipc::OffsetLongInt, 10, 5, 10, 0, 0},
        {"valuerangeoff", fsuipc::OffsetLongInt, 11, 5, 10, 0, 1},
        {"valuerangeon", fsuipc::OffsetLongInt, static_cast<std::uint32_t>(-3), -5, 10, 0, 1},  // signed
        {"valueoffoff", fsuipc::OffsetLongInt, 0, 0, 1, 0, 0},
        {"valueoffoff", fsuipc::OffsetLongInt, 1, 0, 1, 0, 0},
        {"valueoffoff", fsuipc::OffsetLongInt, 2, 0, 1, 0, 1},
        {"valueonon", fsuipc::OffsetLongInt, 0, 0, 1, 0, 1},
        {"valueonon", fsuipc::OffsetLongInt, 1, 0, 1, 0, 1},
        {"valueonon", fsuipc::OffsetLongInt, 2, 0, 1, 0, 0},
        {"valueon", fsuipc::OffsetWord, 3, 3, 9, 0, 1},
        {"valueon", fsuipc::OffsetWord, 9, 3, 9, 0, 0},
        {"value", fsuipc::OffsetWord, 3, 3, 9, 0, 1},
        {"value", fsuipc::OffsetWord, 9, 3, 9, 0, 0},
        {"valueoff", fsuipc::OffsetWord, 9, 3, 9, 0, 0},
        {"valueoff", fsuipc::OffsetWord, 3, 3, 9, 0, 1},
        {"bit", fsuipc::OffsetByte, 8, 0, 0, 3, 1},
        {"bit", fsuipc::OffsetByte, 7, 0, 0, 3, 0},
        {"bit", fsuipc::OffsetLongWord, 0x80000000u, 0, 0, 31, 1},
        {"bit", fsuipc::OffsetByte, 0xFF, 0, 0, 32, 0},
        {"bit", fsuipc::OffsetByte, 0xFF, 0, 0, -1, 0},
        {"valueon", fsuipc::OffsetLongWord, 0xFFFFFFFFu, -1, 0, 0, 1},  // compares as -1
        {"valuerangeon", fsuipc::OffsetLongWord, 0xFFFFFFFFu, -5, 0, 0, 1},
        {"valueon", fsuipc::OffsetSmallInt, 0xFFFF, -1, 0, 0, 1},
        {"valueon", fsuipc::OffsetShortInt, 0x80, -128, 0, 0, 1},
        {"valuedata", fsuipc::OffsetWord, 3, 3, 3, 0, 0},
        {"ValueOn", fsuipc::OffsetWord, 3, 3, 3, 0, 0},  // keys are exact
        {"", fsuipc::OffsetWord, 3, 3, 3, 0, 0},
    };
    Conditions();
    for (const auto& c : cases) {
        // Stored as a 32-bit value; narrower types read only its low bytes, which are first on a
        // little-endian machine.
        offsets.Set(kOffset, c.raw);
        EXPECT_EQ(Evaluate(OffsetAction(c.opp, c.type, c.min, c.max, c.data)), c.expected)
            << c.opp << " raw " << c.raw << " min " << c.min << " max " << c.max << " data " << c.data;
    }
}

TEST_F(OutputConditionsTest, Float64ComparesItsIntegerPart) {
    Conditions();
    // 1.5 compares as 1 but keeps "1.5" as the display text.
    offsets.Set(kOffset, 1.5);
    EXPECT_EQ(Evaluate(OffsetAction("valueon", fsuipc::OffsetFloat64, 1)), 1);
    EXPECT_EQ(Evaluate(OffsetAction("valueon", fsuipc::OffsetFloat64, 2)), 0);
    EXPECT_EQ(Evaluate(OffsetAction("valuedata", fsuipc::OffsetFloat64), output::kPortSevenSegment), 1);
    EXPECT_EQ(texts.display, "1.5");
}

TEST_F(OutputConditionsTest, MovingFollowsTheLastTwoTexts) {
    Conditions();
    const std::int32_t reads[] = {1, 1, 2, 2, 2, 1, 2, 1, 3};
    // Traced: after 1, 1, 2, 2, 2 the last two texts are 2 and 2, so 1 is on. Then 2 and 1 are
    // both among the last two and are off, and 3 is on. An action is on only when its text differs
    // from both of the last two texts seen for that offset.
    const int expected[] = {1, 0, 1, 0, 0, 1, 0, 0, 1};  // alternating between two texts is not moving
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        offsets.Set(kOffset, reads[i]);
        EXPECT_EQ(Evaluate(OffsetAction("valuemoving", fsuipc::OffsetLongInt)), expected[i]) << "read " << i;
    }
    // Another offset has its own history.
    offsets.Set(kOffset + 4, 3);
    EXPECT_EQ(Evaluate(OffsetAction("valuemoving", fsuipc::OffsetLongInt, 0, 0, 0, "", kOffset + 4)), 1);
    // After the history is forgotten the same value counts as moving again.
    EXPECT_EQ(Evaluate(OffsetAction("valuemoving", fsuipc::OffsetLongInt)), 0);
    conditions->ForgetMovingHistory();
    EXPECT_EQ(Evaluate(OffsetAction("valuemoving", fsuipc::OffsetLongInt)), 1);
}

TEST_F(OutputConditionsTest, MovingComparesTheCalculatedText) {
    Conditions();
    offsets.Set(kOffset, 11);
    // int(11/10) and int(12/10) are both 1, so the second read is not moving.
    EXPECT_EQ(Evaluate(OffsetAction("valuemoving", fsuipc::OffsetLongInt, 0, 0, 0, "int(#/10)")), 1);
    offsets.Set(kOffset, 12);  // the raw value moved, the calculated one did not
    EXPECT_EQ(Evaluate(OffsetAction("valuemoving", fsuipc::OffsetLongInt, 0, 0, 0, "int(#/10)")), 0);
}

struct ExpressionCase {
    const char* calculate;
    std::int32_t type;
    std::uint32_t raw;
    const char* display;  // the calculated text a display shows
    const char* compare;  // the value text
};

TEST_F(OutputConditionsTest, ExpressionGivesTheDisplayTextAndTheValueTextStays) {
    // "#H" is replaced by the hex text before "#" by the value. For the byte 16 that gives
    // "10+16", which is 26. "0xffffffff" from smallint 0xFFFF evaluates to -1. Large results are
    // written in exponent form, "2.1e+05".
    const ExpressionCase cases[] = {
        {"", fsuipc::OffsetLongInt, 21, "21", "21"},
        {"#", fsuipc::OffsetLongInt, 21, "21", "21"},
        {"#*2", fsuipc::OffsetLongInt, 21, "42", "21"},
        {"#/2", fsuipc::OffsetLongInt, 21, "10.5", "21"},
        {"#*10000", fsuipc::OffsetLongInt, 21, "2.1e+05", "21"},
        {"0x#H", fsuipc::OffsetByte, 255, "255", "255"},
        {"0x#H", fsuipc::OffsetSmallInt, 0xFFFF, "-1", "-1"},
        {"#H+#", fsuipc::OffsetByte, 16, "26", "16"},  // "#H" is replaced before "#"
        {"# - 1", fsuipc::OffsetWord, 1, "0", "1"},
    };
    Conditions();
    for (const auto& c : cases) {
        offsets.Set(kOffset, c.raw);
        // "valuedata" on a 7-segment port answers 1 whatever the value, which lets each row
        // inspect both texts.
        ASSERT_EQ(Evaluate(OffsetAction("valuedata", c.type, 0, 0, 0, c.calculate), output::kPortSevenSegment), 1)
            << c.calculate;
        EXPECT_EQ(texts.display, c.display) << c.calculate;
        EXPECT_EQ(texts.compare, c.compare) << c.calculate;
    }
}

TEST_F(OutputConditionsTest, KindsCompareTheCalculatedValue) {
    Conditions();
    offsets.Set(kOffset, 21);
    // 21 * 2 = 42 matches min 42; the raw 21 no longer does.
    EXPECT_EQ(Evaluate(OffsetAction("valueon", fsuipc::OffsetLongInt, 42, 0, 0, "#*2")), 1);
    EXPECT_EQ(Evaluate(OffsetAction("valueon", fsuipc::OffsetLongInt, 21, 0, 0, "#*2")), 0);
    // 210000 is written 2.1e+05, of which only the 2 counts.
    EXPECT_EQ(Evaluate(OffsetAction("valueon", fsuipc::OffsetLongInt, 2, 0, 0, "#*10000")), 1);
    // The leading integer of "2.1e+05" is 2, below 200000, so the range is off.
    EXPECT_EQ(Evaluate(OffsetAction("valuerangeon", fsuipc::OffsetLongInt, 200000, 300000, 0, "#*10000")), 0);
    // 10.5 counts as 10.
    EXPECT_EQ(Evaluate(OffsetAction("valueon", fsuipc::OffsetLongInt, 10, 0, 0, "#/2")), 1);
}

TEST_F(OutputConditionsTest, AnExpressionErrorIsLoggedAndGivesNoAnswer) {
    Conditions();
    offsets.Set(kOffset, 21);
    // Division by zero and a dangling operator both answer -1 rather than 0, and leave no display
    // text.
    EXPECT_EQ(Evaluate(OffsetAction("valueon", fsuipc::OffsetLongInt, 21, 0, 0, "#/0")), -1);
    EXPECT_EQ(Evaluate(OffsetAction("valuedata", fsuipc::OffsetLongInt, 0, 0, 0, "#+"), output::kPortSevenSegment),
              -1);
    EXPECT_TRUE(texts.display.empty());
    const std::string logText = LogText();
    EXPECT_NE(logText.find("Calculate exception caught: Division by Zero"), std::string::npos) << logText;
    // The log line carries the name field padded to this width.
    EXPECT_NE(logText.find("[             OutputWorker]"), std::string::npos) << logText;
}

TEST_F(OutputConditionsTest, FailedReadsAndUnknownTypesGiveNoAnswer) {
    Conditions();
    // The failed read still counts as one read.
    EXPECT_EQ(Evaluate(OffsetAction("valueoff", fsuipc::OffsetWord, 0, 5)), -1);  // nothing at the offset
    EXPECT_EQ(offsets.reads, 1);

    offsets.Set(kOffset, 1);
    // Types 8 and -1 answer -1 without a read and without a status post; only the unknown type
    // posts.
    EXPECT_EQ(Evaluate(OffsetAction("valueoff", 8, 0, 5)), -1);
    EXPECT_EQ(Evaluate(OffsetAction("valueoff", -1, 0, 5)), -1);
    EXPECT_TRUE(status.posts.empty());

    EXPECT_EQ(Evaluate(OffsetAction("valueoff", fsuipc::OffsetUnknown, 0, 5, 0, "", 0x0ABC)), -1);
    ASSERT_EQ(status.posts.size(), 1u);
    EXPECT_EQ(status.posts[0].first, common::kStatusError);
    // 0x0ABC is 2748 in decimal; the hex part keeps four digits with lower-case letters.
    EXPECT_EQ(status.posts[0].second, "Unknown data type encountered for FSUIPC offset 2748 / 0x0abc");
    EXPECT_EQ(offsets.reads, 1);  // neither the unknown nor the out-of-range types read anything

    // Offset 0 answers off without reading.
    EXPECT_EQ(Evaluate(OffsetAction("valueoff", fsuipc::OffsetWord, 0, 5, 0, "", 0)), 0);
    EXPECT_EQ(offsets.reads, 1);
}

TEST_F(OutputConditionsTest, SevenSegmentTakesTheFirstValueWhateverTheKind) {
    Conditions();
    offsets.Set(kOffset, 7);
    offsets.Set(kOffset + 4, 9);
    // The first action fails to read, because nothing is at kOffset + 8. The second gives 7 * 3 =
    // 21 as the display text and 7 as the compare text. The third, though it answers 1, does not
    // replace them. Three reads show every action was still evaluated.
    const TreeItemData port = Port(output::kPortSevenSegment,
                                   {OffsetAction("bit", fsuipc::OffsetLongInt, 0, 0, 5, "", kOffset + 8),  // fails
                                    OffsetAction("bit", fsuipc::OffsetLongInt, 0, 0, 5, "#*3"),
                                    OffsetAction("valuedata", fsuipc::OffsetLongInt, 0, 0, 0, "", kOffset + 4)});
    OutputTexts portTexts;
    EXPECT_TRUE(conditions->EvaluatePort(port, portTexts));
    EXPECT_EQ(portTexts.display, "21");
    EXPECT_EQ(portTexts.compare, "7");
    EXPECT_EQ(offsets.reads, 3);
}

struct VariableCase {
    const char* opp;
    const char* value;
    bool exists;
    std::int32_t x;
    int expected;
};

TEST_F(OutputConditionsTest, VariableComparisons) {
    const VariableCase cases[] = {
        {"yes", "", false, 0, 1},  // even for a missing variable
        {"no", "1", true, 1, 0},
        {"on", "", true, 1, 1},
        {"on", "", true, 2, 0},
        {"off", "", true, 0, 1},
        {"off", "", false, 0, 0},  // a missing variable reads as -1
        {"gt", "", true, 5, 0},
        {"gt", "", true, -100, 0},
        {"eq", "", true, 0, 0},
        {"eq", "5", true, 5, 1},
        {"eq", "5 apples", true, 5, 1},
        {"neq", "5", true, 5, 0},
        {"neq", "5", true, 6, 1},
        {"gt", "5", true, 6, 1},
        {"gt", "5", true, 5, 0},
        {"lt", "-1", false, 0, 0},
        {"lte", "-1", false, 0, 1},
        {"gte", "-1", false, 0, 1},
        {"gte", "0", false, 0, 0},
        {"", "5", true, 5, 0},
        {"EQ", "5", true, 5, 0},
    };
    Conditions();
    for (const auto& c : cases) {
        // A fresh store and conditions object per row keep a missing variable missing; a missing
        // "Gear" reads as -1, so "lte" -1 is on and "gte" 0 is off.
        tracker::CVariableStore store;
        if (c.exists) store.SetVariable("Gear", c.x);
        COutputConditions local(offsets, store, status, log, {});
        OutputTexts slots;
        EXPECT_EQ(local.EvaluateAction(Port(output::kPortLed), VariableAction("Gear", c.opp, c.value), slots),
                  c.expected)
            << c.opp << " '" << c.value << "' x " << c.x << (c.exists ? "" : " (missing)");
    }
}

TEST_F(OutputConditionsTest, VariableConditionReplacesTheDisplayTextWhenOn) {
    Conditions();
    variables.SetVariable("Mode", 2);
    const TreeItemData display = Port(output::kPortSevenSegment);
    // Both slots start filled, so the check shows only the display slot is replaced and the
    // compare slot is kept.
    texts = {"123", "123"};
    EXPECT_EQ(conditions->EvaluateAction(display, VariableAction("Mode", "eq", "2", "HDG"), texts), 1);
    EXPECT_EQ(texts.display, "HDG");
    EXPECT_EQ(texts.compare, "123");

    // An off answer leaves the earlier "HDG" in place.
    EXPECT_EQ(conditions->EvaluateAction(display, VariableAction("Mode", "eq", "3", "ALT"), texts), 0);
    EXPECT_EQ(texts.display, "HDG");

    // An LED port has no display text.
    OutputTexts ledTexts;
    EXPECT_EQ(conditions->EvaluateAction(Port(output::kPortLed), VariableAction("Mode", "eq", "2", "HDG"), ledTexts),
              1);
    EXPECT_TRUE(ledTexts.display.empty());
}

TEST_F(OutputConditionsTest, ActionTypesAndDisabledSources) {
    offsets.Set(kOffset, 1);
    ActionRecord offsetAction = OffsetAction("valueon", fsuipc::OffsetLongInt, 1);
    ActionRecord simConnect;
    simConnect.nType = tracker::kActionSimConnectOther;

    Conditions();
    // Each of these four output types reads the offset once and answers 1.
    for (auto type : {tracker::kActionFsuipcOutput, tracker::kActionPmSystemsOutput, tracker::kActionAstOutput,
                      tracker::kActionSimAvionicsFsuipcOutput}) {
        offsetAction.nType = type;
        EXPECT_EQ(Evaluate(offsetAction), 1) << type;
    }
    // Any other type, including an input type and unlisted numbers, answers -1 without reading,
    // which keeps the count at 4.
    const std::int32_t otherTypes[] = {tracker::kActionFsuipcInput, tracker::kActionSimAvionicsDirectOutput, 13, 0, 99};
    for (std::int32_t type : otherTypes) {
        offsetAction.nType = type;
        EXPECT_EQ(Evaluate(offsetAction), -1) << type;
    }
    // A SimConnect action answers 0 while that source is enabled and -1 once it is disabled.
    EXPECT_EQ(Evaluate(simConnect), 0);
    EXPECT_EQ(offsets.reads, 4);

    // Disabled sources answer -1 and are not read, while variable conditions still work.
    Conditions({.fsuipcDisabled = true, .simConnectDisabled = true});
    offsetAction.nType = tracker::kActionFsuipcOutput;
    EXPECT_EQ(Evaluate(offsetAction), -1);
    EXPECT_EQ(Evaluate(simConnect), -1);
    EXPECT_EQ(offsets.reads, 4);  // a disabled source is never read
    variables.SetVariable("Lights", 1);
    EXPECT_EQ(Evaluate(VariableAction("Lights", "on", "")), 1);
}

TEST_F(OutputConditionsTest, TwoActionsOnOneLed) {
    offsets.Set(kOffset, 0);
    variables.SetVariable("Beacon", 1);
    const struct {
        std::vector<ActionRecord> actions;
        bool on;
    } cases[] = {
        {{OffsetAction("valueon", fsuipc::OffsetLongInt, 1), VariableAction("Beacon", "on", "")}, true},
        {{VariableAction("Beacon", "on", ""), OffsetAction("valueon", fsuipc::OffsetLongInt, 1)}, true},
        {{OffsetAction("valueon", fsuipc::OffsetLongInt, 1), VariableAction("Beacon", "off", "")}, false},
        {{VariableAction("Beacon", "on", ""), OffsetAction("valueon", fsuipc::OffsetLongInt, 0, 0, 0, "", 0x1234)},
         true},  // a failed read does not undo an earlier answer
    };
    Conditions();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        OutputTexts slots;
        EXPECT_EQ(conditions->EvaluatePort(Port(output::kPortLed, cases[i].actions), slots), cases[i].on) << i;
    }
    // Each row has one offset action, one of them at an unset offset, so four reads show each was
    // asked.
    EXPECT_EQ(offsets.reads, 4);  // every action is asked, even after one answered 1
}

TEST_F(OutputConditionsTest, PortEvaluationStopsWhenAskedTo) {
    offsets.Set(kOffset, 1);
    const TreeItemData port = Port(output::kPortLed, {OffsetAction("valueon", fsuipc::OffsetLongInt, 1),
                                                      OffsetAction("valueon", fsuipc::OffsetLongInt, 1)});
    int asked = 0;
    OutputTexts slots;
    // The callback is consulted before each action. It first answers true, then false, so only the
    // first action is read, and its answer of 1 still makes the port on.
    EXPECT_TRUE(Conditions().EvaluatePort(port, slots, [&] { return ++asked < 2; }));
    EXPECT_EQ(offsets.reads, 1);
}

}  // namespace
