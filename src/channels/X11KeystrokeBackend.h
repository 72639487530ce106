#pragma once

#include "channels/KeystrokeBackend.h"

#include <memory>

namespace common {
class CLog;
}

namespace channels {

// The X11 back end: XTest for synthetic input, XSendEvent for key messages,
// WM_CLASS / WM_NAME / _NET_WM_NAME for finding windows, _NET_ACTIVE_WINDOW
// (or, without a window manager, the input focus) for the foreground window
// and _NET_WM_PID for the owner. Null when the display cannot be opened.
std::unique_ptr<IKeystrokeBackend> OpenX11KeystrokeBackend(const char* displayName, common::CLog* log);

}  // namespace channels
