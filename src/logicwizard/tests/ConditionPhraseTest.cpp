/*
 * Checks the condition table through its public functions: every key's sentence and value labels,
 * and each way a set of answers can be incomplete. Each parameter pairs a set of answers with its
 * expected sentence. Completeness is derived from whether that sentence is the incomplete text, so
 * ConditionSentence and ConditionComplete are checked against one expectation.
 */
#include "logicwizard/ConditionPhrase.h"

#include <gtest/gtest.h>

namespace {

// The answers are listed in field order: offset, type, key, value1, value2.
struct SentenceCase {
    ConditionAnswers answers;
    std::string sentence;
};

class ConditionSentenceTest : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(ConditionSentenceTest, States) {
    EXPECT_EQ(ConditionSentence(GetParam().answers), GetParam().sentence);
    // ConditionComplete must agree with the sentence: true exactly when it is not the incomplete
    // text.
    EXPECT_EQ(ConditionComplete(GetParam().answers), GetParam().sentence != kConditionIncomplete);
}

// Every complete case shares this prefix and ending, so only the phrase differs between cases.
const std::string kWhen = "When the FSUIPC offset 0BC0 (Word)";
const std::string kEnd = ", this instruction set will execute.";

INSTANTIATE_TEST_SUITE_P(
    EveryCondition, ConditionSentenceTest,
    ::testing::Values(
        SentenceCase {{"0BC0", "Word", "bit", "3", ""}, kWhen + " has bit 3 set" + kEnd},
        SentenceCase {{"0BC0", "Word", "value", "5", ""}, kWhen + " has a value of 5" + kEnd},
        SentenceCase {{"0BC0", "Word", "valueon", "5", ""}, kWhen + " has a value of 5" + kEnd},
        SentenceCase {{"0BC0", "Word", "valueoff", "5", ""}, kWhen + " does not have a value of 5" + kEnd},
        SentenceCase {{"0BC0", "Word", "valueoffoff", "1", "2"}, kWhen + " does not have a value of 1 or 2" + kEnd},
        SentenceCase {{"0BC0", "Word", "valueonon", "1", "2"}, kWhen + " has a value of 1 or 2" + kEnd},
        SentenceCase {{"0BC0", "Word", "valuerangeon", "10", "20"},
                      kWhen + " is between the values of 10 and 20" + kEnd},
        SentenceCase {{"0BC0", "Word", "valuerangeoff", "10", "20"},
                      kWhen + " is not between the values of 10 and 20" + kEnd},
        // Moving and plain Value ask for no values at all.
        SentenceCase {{"0BC0", "Word", "valuemoving", "", ""}, kWhen + " is moving / changing" + kEnd},
        SentenceCase {{"0BC0", "Word", "valuedata", "", ""}, kWhen + kEnd},
        // Incomplete: a missing value, offset, type or condition.
        SentenceCase {{"0BC0", "Word", "valuerangeon", "10", ""}, kConditionIncomplete},
        SentenceCase {{"0BC0", "Word", "bit", "", ""}, kConditionIncomplete},
        SentenceCase {{"", "Word", "valuemoving", "", ""}, kConditionIncomplete},
        SentenceCase {{"0BC0", "", "valuemoving", "", ""}, kConditionIncomplete},
        SentenceCase {{"0BC0", "Word", "", "1", "2"}, kConditionIncomplete},
        SentenceCase {{"0BC0", "Word", "nosuchkind", "1", "2"}, kConditionIncomplete}));

// An empty key gives the "Data" labels; keys that ask for no value give two empty labels.
TEST(ConditionValueLabelsTest, FollowTheCondition) {
    const std::pair<std::string, ConditionLabels> cases[] = {
        {"", {"Data 1:", "Data 2:"}},
        {"bit", {"Bit:", ""}},
        {"value", {"Value On:", ""}},
        {"valueon", {"Value On:", ""}},
        {"valueoff", {"Value Off:", ""}},
        {"valueoffoff", {"Value Off 1:", "Value Off 2:"}},
        {"valueonon", {"Value On 1:", "Value On 2:"}},
        {"valuerangeon", {"Range Begin:", "Range End:"}},
        {"valuerangeoff", {"Range Begin:", "Range End:"}},
        {"valuemoving", {"", ""}},
        {"valuedata", {"", ""}},
    };
    for (const auto& [key, labels] : cases) {
        const ConditionLabels got = ConditionValueLabels(key);
        // The key is streamed so that a failure names the row that failed.
        EXPECT_EQ(got.first, labels.first) << key;
        EXPECT_EQ(got.second, labels.second) << key;
    }
}

}  // namespace
