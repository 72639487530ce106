#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Result codes of MigrateV2ConfigurationToV3.
enum : int {
    kMigrationDone = 0,  // also when the file holds no version 2 configuration
    kMigrationParseFailed = -1,
    kMigrationBadRoot = -2,
    kMigrationSaveFailed = -3,
};

// Converts the configuration file at `path` in place from the version 2
// numbering of switch ports (row and column) to the version 3 numbering
// (switch 1..128). Only ports with internal-variable input actions change.
extern "C" int MigrateV2ConfigurationToV3(const char* path);

namespace configmigrate {

// What a migration did, for callers that show it (the command-line tool).
struct MigrationReport {
    int nResult = kMigrationDone;
    std::size_t nConvertedKeys = 0;  // keys rewritten
    std::size_t nKeptKeys = 0;       // selected ports whose key could not be converted
    std::string szText;              // one line for the user
};

// The same conversion as MigrateV2ConfigurationToV3, with a report.
MigrationReport MigrateConfigurationFile(const std::filesystem::path& path);

}  // namespace configmigrate
