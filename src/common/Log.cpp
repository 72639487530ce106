#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace common {

namespace {

// The C library's time-zone state is process-wide; refreshing it from several
// threads at once is a race, so refreshes take turns.
std::mutex gTimeZoneMutex;  // guards tzset/localtime_r

std::tm LocalNow() {
    std::lock_guard lock(gTimeZoneMutex);
    ::tzset();  // pick up a time-zone change while the program runs
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    return local;
}

}  // namespace

void CLog::Write(int level, const char* category, const char* format, ...) {
    if (level != 3 && !Enabled()) return;
    char message[kMessageChars + 1];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (written < 0) return;  // a message that cannot be formatted loses its line
    WriteText(level, category, message);
}

void CLog::WriteText(int level, const char* category, const std::string& message) {
    if (level != 3 && !Enabled()) return;
    std::string text = message.substr(0, kMessageChars);
    std::tm local = LocalNow();
    char date[48];
    char time[48];
    // Two-digit year, as the log's readers expect.
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    Append(ComposeLine(date, time, level, category ? category : "", text));
}

std::string CLog::ComposeLine(const std::string& date, const std::string& time, int level, const char* category,
                              const std::string& message) {
    char line[kLineChars + 1];
    int written = std::snprintf(line, sizeof line, "%s %s %d [%25s] %s", date.c_str(), time.c_str(), level, category,
                                message.c_str());
    if (written < 0) return {};
    std::string result(line);
    if (result.empty() || result.back() != '\n') {
        if (result.size() >= kLineChars) result.resize(kLineChars - 1);
        result.push_back('\n');
    }
    return result;
}

void CLog::Append(const std::string& line) {
    std::lock_guard lock(mMutex);
    std::FILE* file = std::fopen(mPath.c_str(), "a");
    if (!file) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
    std::fclose(file);
}

void CLog::SetFileName(const std::filesystem::path& path) {
    std::lock_guard lock(mMutex);
    mPath = path;
}

std::filesystem::path CLog::FileName() const {
    std::lock_guard lock(mMutex);
    return mPath;
}

void CLog::Enable(bool on) {
    std::lock_guard lock(mMutex);
    mEnabled = on;
}

bool CLog::Enabled() const {
    std::lock_guard lock(mMutex);
    return mEnabled;
}

}  // namespace common
