#pragma once

#include "platform/FaultGuard.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace device {

// The device layer's own diagnostic log: one file per thread in a folder per
// day, written when a transfer faults, so that a broken board or driver
// leaves a trace even while the application log is off.
class CControllerLog {
public:
    static constexpr std::size_t kMessageChars = 499;
    static constexpr std::size_t kPathChars = 2047;
    using Clock = std::function<std::time_t()>;

    // `clock` gives the current time (the system clock when empty).
    explicit CControllerLog(Clock clock = {});
    CControllerLog(const CControllerLog&) = delete;
    CControllerLog& operator=(const CControllerLog&) = delete;

    // Works out today's file of this thread and writes its header when the
    // file is new. Forced, the log is enabled; otherwise only while logging
    // is wanted.
    void Open(bool force);
    // Level 3 lines are written even while the log is disabled.
    void Write(int level, const char* context, const char* format, ...) __attribute__((format(printf, 4, 5)));

    const std::filesystem::path& Path() const { return mPath; }
    bool Enabled() const { return mEnabled; }

    static std::string ComposeLine(const std::string& date, const std::string& time, int level,
                                   unsigned long threadId, const char* context, const std::string& message);

    // The report of a fault caught in a guarded transfer. True when the fault
    // is one the guard handles (access violation, stack overflow).
    static bool ReportFault(const platform::FaultRecord& fault, const char* context, Clock clock = {});

private:
    std::time_t Now() const;
    void WriteHeader();
    void Append(const std::string& text);

    Clock mClock;
    std::mutex mLock;  // guards every append to the file
    bool mEnabled = false;
    std::filesystem::path mPath;
};

}  // namespace device
