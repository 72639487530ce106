/*
 * Writes printf-style lines into its own CLog file in the data folder, but only while the
 * program's logging flag is up.
 */
#include "ImportFetchLog.h"

#include "common/LoggingFlag.h"

#include <cstdarg>
#include <cstdio>

namespace importfetch {

CImportFetchLog::CImportFetchLog(const std::filesystem::path& dataFolder) {
    mLog.SetFileName(dataFolder / "importfetch.log");
    mLog.Enable(true);
}

void CImportFetchLog::Write(const char* category, const char* format, ...) {
    // The check comes before any formatting, so with the flag down no log file is created at all.
    if (!common::CLoggingFlag::LoggingWanted()) return;
    char text[common::CLog::kMessageChars + 1];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to kMessageChars.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mLog.WriteText(0, category, text);
}

}  // namespace importfetch
