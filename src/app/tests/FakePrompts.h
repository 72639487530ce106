#pragma once

#include "common/UserPrompts.h"

#include <deque>
#include <string>
#include <vector>

namespace apptest {

// Answers the program's questions from a script and remembers what it was told.
class FakePrompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string& text, Icon, Buttons) override {
        texts.push_back(text);
        if (answers.empty()) return Answer::Ok;
        Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<std::string> texts;
    std::deque<Answer> answers;
};

}  // namespace apptest
