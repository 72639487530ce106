#pragma once

#include "channels/KeystrokeBackend.h"

#include <string>

namespace channels {

// What the window finder shows of a window.
struct WindowInfo {
    std::string text;
    std::string className;
    std::string parentText;
    std::string parentClassName;
    std::string fileName;  // executable of the owning process, without its folder
    std::string md5;       // of that executable; empty when it cannot be read
};

// Full path of a process's executable; the decimal error number when it
// cannot be read, empty for process id 0 (owner unknown).
std::string ProcessExecutablePath(int processId);

WindowInfo ReadWindowInfo(IKeystrokeBackend& backend, WindowHandle window);

}  // namespace channels
