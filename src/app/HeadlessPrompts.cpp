/*
 * Writes each prompt to the stream, tagged with its icon, and answers it at once: Ok for Ok and
 * OkCancel questions, and the configured answer for Yes/No questions.
 */
#include "HeadlessPrompts.h"

#include <ostream>

namespace app {

common::IUserPrompts::Answer HeadlessPrompts::MessageBox(const std::string& text, Icon icon, Buttons buttons) {
    // Any icon other than Error or Warning, Question included, prints as "info".
    const char* kind = icon == Icon::Error ? "error" : icon == Icon::Warning ? "warning" : "info";
    mOut << "[" << kind << "] " << text << std::endl;
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
        return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return mYesNoAnswer;
    }
    return Answer::Ok;
}

}  // namespace app
