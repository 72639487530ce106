#pragma once

namespace platform {
class UiThread;
}

namespace app {

// Runs the program without a window on `ui`'s own loop until it is told to
// quit; status lines go to standard output. The instance is already claimed.
// `answerNo`: Yes/No questions are answered No instead of Yes.
int RunHeadless(platform::UiThread& ui, bool answerNo = false);

}  // namespace app
