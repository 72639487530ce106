#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// A release version: major.minor.build.revision, each a 16-bit half of the
// two words it is compared as.
struct CModuleVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;

    std::uint32_t High() const { return static_cast<std::uint32_t>(major) << 16 | minor; }
    std::uint32_t Low() const { return static_cast<std::uint32_t>(build) << 16 | revision; }

    // "3.1.0.2"; missing trailing parts ("3.1") read as 0. Nothing when the
    // text does not start with a number.
    static std::optional<CModuleVersion> FromText(std::string_view text);
};

// Major first, then minor, build and revision.
bool IsNewer(const CModuleVersion& offered, const CModuleVersion& current);

// The update server's one-line answer: "%d.%d.%d.%d," then the release
// archive's address, a comma, and the installer's file name inside it.
struct VersionFile {
    static constexpr std::size_t kMaxLineChars = 1024;

    CModuleVersion version;
    std::string archiveUrl;
    std::string installer;

    // Nothing when the four numbers, or the two commas, are missing.
    static std::optional<VersionFile> Parse(std::string_view text);
    static std::optional<VersionFile> Read(const std::filesystem::path& path);
};

}  // namespace updater
