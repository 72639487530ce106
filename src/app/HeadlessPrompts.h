#pragma once

#include "common/UserPrompts.h"

#include <iosfwd>

namespace app {

// Answers the core's questions without a window: messages go to standard
// output. Yes/No questions get `yesNoAnswer`: Yes keeps the user's data
// ("Save changes?"), No is for runs that must leave the files as they were.
class HeadlessPrompts : public common::IUserPrompts {
public:
    explicit HeadlessPrompts(std::ostream& out, Answer yesNoAnswer = Answer::Yes)
        : mOut(out), mYesNoAnswer(yesNoAnswer == Answer::No ? Answer::No : Answer::Yes) {}
    Answer MessageBox(const std::string& text, Icon icon, Buttons buttons) override;

private:
    std::ostream& mOut;
    Answer mYesNoAnswer;
};

}  // namespace app
