#include "KeystrokeBackend.h"

#include "NullKeystrokeBackend.h"
#include "X11KeystrokeBackend.h"
#include "common/Log.h"

namespace channels {

std::unique_ptr<IKeystrokeBackend> CreateKeystrokeBackend(common::CLog* log) {
    if (auto backend = OpenX11KeystrokeBackend(nullptr, log)) return backend;
    if (log != nullptr) log->Write(3, "sendText", "No X display could be opened: keystrokes will not be sent");
    return std::make_unique<NullKeystrokeBackend>();
}

}  // namespace channels
