#pragma once

#include <functional>

namespace platform {
class UiThread;
}

namespace app {

// Whether a window can be opened: a display of X or Wayland, or a Qt
// platform named explicitly.
bool DisplayAvailable();

// Runs the desktop program: the main window on Qt's event loop until it
// closes. `onSignal` is set to what SIGINT / SIGTERM should do; it is
// called on the GUI thread. The instance is already claimed.
int RunDesktop(platform::UiThread& ui, int argc, char** argv, std::function<void()>& onSignal);

}  // namespace app
