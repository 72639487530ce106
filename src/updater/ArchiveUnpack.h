#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace updater {

// Limits against archives that unpack to far more than they weigh.
struct UnpackLimits {
    std::uint64_t maxTotalBytes = 4ull << 30;
    std::uint32_t maxEntries = 100000;
};

// Unpacks a zip or tar archive (plain or compressed) into `folder`, which
// must exist. The whole archive is checked first: an entry with an absolute
// path, a ".." step, or a link leading out of the folder refuses it, and
// then nothing is written. False with `error` on any failure.
bool UnpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder, std::string* error,
                   const UnpackLimits& limits = {});

// True when `name` is a relative path whose every step stays inside its
// folder: not absolute, no ".." step, not empty.
bool IsContainedPath(const std::string& name);

}  // namespace updater
