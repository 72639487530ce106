// Built when Qt 6 Widgets is not installed: serve runs without windows.
#include "board-emulator/BoardWindow.h"

namespace boardemu {

bool BoardWindowsAvailable() { return false; }

int RunBoardWindows(BoardService&, const sigset_t&, int, char**) { return 1; }

}  // namespace boardemu
