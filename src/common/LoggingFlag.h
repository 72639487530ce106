#pragma once

#include <memory>

namespace platform {
class NamedMutex;
}

namespace common {

class CLog;
class CSettings;

// Publishes "logging is wanted" to the other libraries of the system: the
// named logging mutex exists exactly while logging is enabled.
class CLoggingFlag {
public:
    static constexpr const char* kMutexName = "Kestrova - Logging - {7CEBFA29-F6B7-444f-A24F-0E3AEAFD624C}";

    CLoggingFlag();
    ~CLoggingFlag();
    CLoggingFlag(const CLoggingFlag&) = delete;
    CLoggingFlag& operator=(const CLoggingFlag&) = delete;

    // Applies the setting "loggingenabled" to the log and the mutex.
    void Apply(const CSettings& settings, CLog& log);
    bool Held() const { return mHandle != nullptr; }

    // For libraries that keep their own log: is logging wanted?
    static bool LoggingWanted();

private:
    std::unique_ptr<platform::NamedMutex> mHandle;
};

}  // namespace common
