#pragma once

#include <csignal>

namespace boardemu {

class BoardService;

// Whether this build can show board windows.
bool BoardWindowsAvailable();

// Shows one window per served board until the windows are closed or one of
// the `stop` signals (blocked by the caller) arrives; then stops the service.
int RunBoardWindows(BoardService& service, const sigset_t& stop, int argc, char** argv);

}  // namespace boardemu
