/*
 * Writes the device layer's diagnostic log as text lines appended to one file per thread, inside a
 * "Controller Logs/<MM-DD-YY>" folder under the data folder. Open must run first: it decides
 * whether ordinary lines are wanted, builds the path from the date and the kernel thread id, and
 * writes a banner when the file is new. Write formats a message, and ComposeLine stamps it with
 * date, time, level and thread id. Append then opens, writes and closes the file under the mutex
 * for each line. ReportFault uses a short-lived forced log to record a caught fault.
 */
#include "device/ControllerLog.h"

#include "common/LoggingFlag.h"
#include "platform/Folders.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace device {

namespace {

// Write lets this level through even when mEnabled is false, which is how ReportFault leaves lines
// while logging is off.
constexpr int kFaultLevel = 3;

// This is the kernel thread id, not std::thread::id. It names the file and fills each line's
// bracketed id, so threads of one process write separate files.
unsigned long ThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

// The date as the C run-time prints it (MM/DD/YY) and the time (HH:MM:SS).
std::string DateText(const std::tm& when) {
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0: a year of 2024 gives tm_year 124, and 124 % 100
    // prints "24".
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", when.tm_mon + 1, when.tm_mday, when.tm_year % 100);
    return text;
}

std::string TimeText(const std::tm& when) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.tm_hour, when.tm_min, when.tm_sec);
    return text;
}

std::tm LocalTime(std::time_t when) {
    std::tm parts{};
    // localtime_r fills the caller's struct, so threads writing at once do not share localtime's
    // static buffer.
    localtime_r(&when, &parts);
    return parts;
}

}  // namespace

CControllerLog::CControllerLog(Clock clock) : mClock(std::move(clock)) {}

// An injected clock fixes both the day folder and the line stamps; without one the system time is
// used.
std::time_t CControllerLog::Now() const { return mClock ? mClock() : std::time(nullptr); }

void CControllerLog::Open(bool force) {
    // mEnabled is set before the data folder is checked, so it holds even when the early return
    // below leaves mPath empty.
    mEnabled = force || common::CLoggingFlag::LoggingWanted();
    const std::filesystem::path data = platform::DataFolder();
    if (data.empty()) return;
    std::string day = DateText(LocalTime(Now()));
    // Slashes would split the date into nested folders: "03/07/24" becomes the single name
    // "03-07-24".
    for (char& c : day) {
        if (c == '/') c = '-';
    }
    const std::filesystem::path folder = data / "Controller Logs" / day;
    std::error_code error;
    // A failed create is only recorded in `error`; the later fopen in Append then fails and lines
    // are dropped.
    std::filesystem::create_directories(folder, error);
    char name[64];
    std::snprintf(name, sizeof name, "Kestrova Controller - %lX.log", ThreadId());
    std::filesystem::path path = folder / name;
    // An empty mPath makes every later Write return before formatting anything.
    if (path.native().size() > kPathChars) return;
    mPath = std::move(path);
    // A second Open on the same day and thread reuses the file without a new banner.
    if (!std::filesystem::exists(mPath, error)) WriteHeader();
}

void CControllerLog::WriteHeader() {
    // Built whole and appended once: one open of the file, no interleaving.
    const std::string stars(80, '*');
    char line[2200];
    std::string header = stars + "\n" + stars + "\n";
    header += "** Kestrova Controller Log\n";
    header += "** --------------------------\n";
    header += "** \n** \n** \n";
    const std::filesystem::path program = platform::ProgramPath();
    if (program.empty()) {
        std::snprintf(line, sizeof line, "** Module Name:     Module name unavailable.  Error %d\n", errno);
    } else {
        std::snprintf(line, sizeof line, "** Module Name:     %s\n", program.c_str());
    }
    header += line;
    std::snprintf(line, sizeof line, "** Thread ID:       %lX\n", ThreadId());
    header += line;
    std::snprintf(line, sizeof line, "** Process ID:      %lX\n", static_cast<unsigned long>(::getpid()));
    header += line;
    header += "** \n";
    header += stars + "\n" + stars + "\n";
    Append(header);
}

std::string CControllerLog::ComposeLine(const std::string& date, const std::string& time, int level,
                                        unsigned long threadId, const char* context, const std::string& message) {
    // The buffer holds every variable part plus 64 chars for the separators, level, hex id and
    // padding of the 25-wide context field.
    std::string line(date.size() + time.size() + message.size() + (context ? std::strlen(context) : 0) + 64, '\0');
    // Produces e.g. "03/07/24 14:05:09 3 [00001A2B] [<context right-aligned in 25>]: text". %.08lX
    // pads the id to at least 8 hex digits.
    const int n = std::snprintf(line.data(), line.size(), "%s %s %d [%.08lX] [%25s]: %s", date.c_str(), time.c_str(),
                                level, threadId, context ? context : "", message.c_str());
    if (n < 0) return {};
    line.resize(static_cast<std::size_t>(n));
    // A message that already ends in a newline gets none added, so each record ends in exactly
    // one.
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    return line;
}

void CControllerLog::Write(int level, const char* context, const char* format, ...) {
    // The level test comes first, so disabled non-fault calls skip even the formatting.
    if (level != kFaultLevel && !mEnabled) return;
    if (mPath.empty() || format == nullptr) return;
    char message[kMessageChars + 1];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length it needed, so n above 499 means the text was cut.
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // A message that does not fit is not written at all.
    if (n < 0 || static_cast<std::size_t>(n) > kMessageChars) return;
    const std::tm now = LocalTime(Now());
    Append(ComposeLine(DateText(now), TimeText(now), level, ThreadId(), context, message));
}

void CControllerLog::Append(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard lock(mLock);
    // Reopened in append mode for every line; the mutex serialises appends made through this
    // object only.
    std::FILE* file = std::fopen(mPath.c_str(), "a");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    std::fclose(file);
}

bool CControllerLog::ReportFault(const platform::FaultRecord& fault, const char* context, Clock clock) {
    // Forced open, so the fault lines reach this thread's file whatever the logging flag says.
    CControllerLog log(std::move(clock));
    log.Open(true);
    // The first parameter is printed under the Read/Write label, whatever parameterCount says.
    log.Write(kFaultLevel, context, "Code: %.08X  Address: %p  Parameters: %u  Read/Write: %lu", fault.code,
              fault.address, fault.parameterCount, static_cast<unsigned long>(fault.parameters[0]));
    if (fault.code == platform::EXCEPTION_ACCESS_VIOLATION) {
        log.Write(kFaultLevel, context,
                  "The thread tried to read from or write to a virtual address for which it does not have the "
                  "appropriate access.");
        return true;
    }
    if (fault.code == platform::EXCEPTION_STACK_OVERFLOW) {
        log.Write(kFaultLevel, context, "The thread used up its stack.");
        return true;
    }
    // Other codes get only the first line and a false result.
    return false;
}

}  // namespace device
