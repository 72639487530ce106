#pragma once

#include "common/Log.h"

#include <filesystem>

namespace importfetch {

// The downloader's own log, "importfetch.log" in the data folder, in the
// application log's line format. Written only while the program's logging
// flag is up, errors included.
class CImportFetchLog {
public:
    explicit CImportFetchLog(const std::filesystem::path& dataFolder);

    void Write(const char* category, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    common::CLog mLog;
};

}  // namespace importfetch
