#pragma once

namespace channels {

// True when the X server at the other end of the connection socket `fd` has
// gone away. Checked before Xlib notices by itself, because Xlib's handling of
// a lost server leaves its locks in disorder.
bool X11ConnectionClosed(int fd);

// Xlib's error handlers are one per process. The keystroke back end and the
// key hook share these: a failed request is noted for the calling thread
// instead of ending the program, and a lost server is left to each
// connection's own exit handler. Safe to call more than once.
void InstallX11ErrorHandlers();

// The error code of the last failed request on this thread since the last
// ClearLastX11Error (0 = none).
int LastX11Error();
void ClearLastX11Error();

}  // namespace channels
