// The headless program's answers to the core's questions.
#include "app/HeadlessPrompts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Prompts = common::IUserPrompts;

// Each case builds a new HeadlessPrompts with the configured yes/no answer and asks one question.
// Yes or No comes back only when the buttons offer them, and Ok is returned for Ok and OkCancel
// whatever was configured. For example, a configured Cancel with YesNo buttons gives Yes.
TEST(HeadlessPromptsTest, YesNoQuestionsGetTheChosenAnswerAndOtherButtonsOk) {
    struct Case {
        Prompts::Answer yesNo;
        Prompts::Buttons buttons;
        Prompts::Answer expected;
    };
    const Case cases[] = {
        {Prompts::Answer::Yes, Prompts::Buttons::YesNo, Prompts::Answer::Yes},
        {Prompts::Answer::Yes, Prompts::Buttons::YesNoCancel, Prompts::Answer::Yes},
        {Prompts::Answer::No, Prompts::Buttons::YesNo, Prompts::Answer::No},
        {Prompts::Answer::No, Prompts::Buttons::YesNoCancel, Prompts::Answer::No},
        {Prompts::Answer::No, Prompts::Buttons::Ok, Prompts::Answer::Ok},
        {Prompts::Answer::No, Prompts::Buttons::OkCancel, Prompts::Answer::Ok},
        // Only Yes or No make sense here; anything else keeps the data.
        {Prompts::Answer::Cancel, Prompts::Buttons::YesNo, Prompts::Answer::Yes},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        app::HeadlessPrompts prompts(out, c.yesNo);
        // The two casts stream the configured answer and the button set as numbers, so a failure
        // names its case.
        EXPECT_EQ(prompts.MessageBox("Save changes?", Prompts::Icon::Question, c.buttons), c.expected)
            << static_cast<int>(c.yesNo) << " " << static_cast<int>(c.buttons);
        // The question text must reach the stream whatever the answer is.
        EXPECT_NE(out.str().find("Save changes?"), std::string::npos) << "the question is printed";
    }
}

TEST(HeadlessPromptsTest, AnswersYesUnlessToldOtherwise) {
    std::ostringstream out;
    // Only the stream is given here, so this checks the answer used when none is configured.
    app::HeadlessPrompts prompts(out);
    EXPECT_EQ(prompts.MessageBox("Save changes?", Prompts::Icon::Question, Prompts::Buttons::YesNo),
              Prompts::Answer::Yes);
}

}  // namespace
