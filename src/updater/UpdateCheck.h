#pragma once

#include "VersionFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace updater {

// Results of a check, besides the download service's negative codes.
constexpr std::int32_t kNoUpdate = 0;
constexpr std::int32_t kCancelled = 2;
constexpr std::int32_t kDeclinedOrFailed = 12017;
constexpr std::int32_t kInstallerStarted = 1190;

constexpr std::size_t kMaxCacheFolderChars = 246;
constexpr const char* kDefaultUpdateServer = "https://updates.kestrova.example";
constexpr const char* kUpdateServerSetting = "updateserver";
constexpr const char* kUpdateServerVariable = "KESTROVA_UPDATE_URL";

// Everything a check needs from its surroundings; the defaults are the real
// ones, tests replace what they must.
struct UpdateContext {
    QWidget* parent = nullptr;
    std::string module;
    std::string serverBase;                  // no trailing "/"
    std::filesystem::path cacheFolder;       // the internet-cache stand-in
    std::filesystem::path downloadFolder;    // where the archive lands
    std::optional<CModuleVersion> programVersion;
    // The messages (cache path, a failed download or install); the question (true: Yes).
    std::function<void(const std::string&)> showMessage;
    std::function<bool(const std::string&)> ask;
    // Runs the progress dialog: its result, the archive's local path and,
    // when the download failed, why.
    std::function<int(const std::string& url, const std::filesystem::path& folder, std::filesystem::path& archive,
                      std::string& failure)>
        downloadArchive;
    std::function<bool(const std::filesystem::path& installer, const std::filesystem::path& folder)> startInstaller;
};

// The real surroundings: server from KESTROVA_UPDATE_URL, else the setting,
// else the default; cache under $XDG_CACHE_HOME; the program's version from
// the application object; message boxes and the progress dialog.
UpdateContext DefaultContext(QWidget* parent, const std::string& module);

// "$XDG_CACHE_HOME/Kestrova KPM" (or ~/.cache/...).
std::filesystem::path CacheFolder();

std::string VersionFileUrl(const std::string& serverBase, const std::string& module);
std::string NewerVersionQuestion(const CModuleVersion& version);
std::string CachePathMessage();

// The whole check: version file, comparison, question, download, unpack,
// installer. Returns one of the results above or a download-service code.
std::int32_t CheckForUpdate(const UpdateContext& context);

}  // namespace updater
