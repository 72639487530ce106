#pragma once

#include "http/HttpGet.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace importfetch {

constexpr const char* kDefaultImportServer = "https://files.kestrova.example";
constexpr const char* kImportServerSetting = "importserver";
constexpr const char* kImportServerVariable = "KESTROVA_IMPORT_URL";

// The file server: listings and files under "/ksv-configfiles".
class CImportServer {
public:
    static constexpr std::uint64_t kMaxListingBytes = 1 << 20;
    static constexpr std::uint64_t kMaxFileBytes = 16 << 20;

    explicit CImportServer(std::string baseUrl) : mBase(std::move(baseUrl)) {}

    const std::string& Base() const { return mBase; }

    static std::string FoldersPath();
    static std::string FilesPath(const std::string& folder);
    static std::string FilePath(const std::string& folder, const std::string& name);

    // One GET of `path` into `target`: the HTTP status (200 wrote the file),
    // or 0 when no answer came, with the reason in `error`.
    long Fetch(const std::string& path, const std::filesystem::path& target, std::uint64_t maxBytes,
               std::string* error, const std::atomic<bool>* cancel = nullptr) const;

private:
    std::string mBase;
};

// A fresh empty file "KSVxxxxxx" in the temporary folder, removed with the object.
class CTemporaryFile {
public:
    CTemporaryFile();
    ~CTemporaryFile();
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

}  // namespace importfetch
