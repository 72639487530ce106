#pragma once

namespace channels {

// True when the X server at the other end of the connection socket `fd` has
// gone away. Checked before Xlib notices by itself, because Xlib's handling of
// a lost server leaves its locks in disorder.
bool X11ConnectionClosed(int fd);

}  // namespace channels
