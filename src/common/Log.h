#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace common {

// The application log. One line per call, appended with open-write-close so
// the file can be read, moved or deleted while the program runs. Levels 0
// (trace) to 2 (warning) are written only while the log is enabled; level 3
// (error) always is.
class CLog {
public:
    static constexpr std::size_t kMessageChars = 499;  // longer messages are cut
    static constexpr std::size_t kLineChars = 2047;

    CLog() = default;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    void Write(int level, const char* category, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void WriteText(int level, const char* category, const std::string& message);

    void SetFileName(const std::filesystem::path& path);
    std::filesystem::path FileName() const;
    void Enable(bool on);
    bool Enabled() const;

    // Builds the line exactly as written, for the given time ("%m/%d/%y", "%H:%M:%S").
    static std::string ComposeLine(const std::string& date, const std::string& time, int level, const char* category,
                                   const std::string& message);

private:
    void Append(const std::string& line);

    mutable std::mutex mMutex;  // guards mPath, mEnabled and the file append
    std::filesystem::path mPath = "Kestrova.log";
    bool mEnabled = false;
};

}  // namespace common
