#pragma once

#include <string>

namespace common {

// Questions and messages for the user. The desktop program shows message
// boxes; the headless program and the tests answer with fixed defaults.
class IUserPrompts {
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~IUserPrompts() = default;

    // Shows `text` and returns the user's answer.
    virtual Answer MessageBox(const std::string& text, Icon icon, Buttons buttons) = 0;
};

}  // namespace common
