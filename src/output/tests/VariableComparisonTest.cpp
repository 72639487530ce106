/*
 * Checks the variable output's summary sentence and the selection lists. VariableOutputSummary
 * gives a sentence naming the variable, the comparison sign and the value. It gives "Always on" or
 * "Always off" for yes and no whatever the other fields hold, and the invalid text when the
 * variable, the value or a known operation is missing. The list test makes sure each key offered
 * in the three lists maps back to a kind or comparison other than Unknown.
 */
#include "output/OutputKind.h"
#include "output/VariableComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VariableOutputSummary, SentenceForTheComparisonOrWhyNot) {
    const struct {
        const char* variable;
        const char* opp;
        const char* value;
        const char* summary;
    } cases[] = {
        {"Gear", "gte", "2", "When the variable Gear is >= 2 the output will be on."},
        {"Gear", "neq", "-1", "When the variable Gear is != -1 the output will be on."},
        {"Gear", "on", "1", "When the variable Gear is ? 1 the output will be on."},
        {"Gear", "yes", "", "Always on"},
        {"", "no", "", "Always off"},
        {"Gear", "eq", "", "Invalid options, please correct"},
        {"", "eq", "1", "Invalid options, please correct"},
        {"Gear", "", "1", "Invalid options, please correct"},
        {"Gear", "equal", "1", "Invalid options, please correct"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output::VariableOutputSummary(c.variable, c.opp, c.value), c.summary)
            << c.variable << " " << c.opp << " " << c.value;
    }
}

TEST(SelectionLists, EveryListedKeyIsKnown) {
    for (const auto& entry : output::OutputKindList()) {
        EXPECT_NE(output::OutputKindFromKey(entry.key), output::OutputKind::Unknown) << entry.key;
    }
    for (const auto& entry : output::ChannelOutputKindList()) {
        EXPECT_NE(output::OutputKindFromKey(entry.key), output::OutputKind::Unknown) << entry.key;
    }
    for (const auto& entry : output::VariableComparisonList()) {
        EXPECT_NE(output::VariableComparisonFromKey(entry.key), output::VariableComparison::Unknown) << entry.key;
    }
}

}  // namespace
