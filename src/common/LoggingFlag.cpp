/*
 * Keeps a named mutex alive while the setting "loggingenabled" is positive, and switches the log
 * along with it. Apply acts only on a change, so repeated calls with the same value do nothing.
 */
#include "LoggingFlag.h"

#include "Log.h"
#include "Settings.h"

#include "platform/NamedMutex.h"

namespace common {

CLoggingFlag::CLoggingFlag() = default;
CLoggingFlag::~CLoggingFlag() = default;

void CLoggingFlag::Apply(const CSettings& settings, CLog& log) {
    const int wanted = settings.GetInt("loggingenabled");
    if (wanted > 0 && !mHandle) {
        mHandle = platform::NamedMutex::Create(kMutexName, true);
        log.Enable(true);
    } else if (wanted <= 0 && mHandle) {
        mHandle.reset();
        log.Enable(false);
    }
}

bool CLoggingFlag::LoggingWanted() { return platform::NamedMutex::OpenExisting(kMutexName) != nullptr; }

}  // namespace common
