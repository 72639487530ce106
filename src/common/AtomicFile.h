#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// Replaces `path` with `contents` so that a crash or a full disk never leaves
// a truncated file: the bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the target. An existing
// file keeps its permissions. On failure the target is untouched and `error`
// says why.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string* error = nullptr);

// Copies a file that exists but cannot be read as what it should be to
// "<name>.unreadable" beside it, before a writer replaces it: the user's data
// stays at hand. True when there was nothing to keep or the copy was made.
bool KeepUnreadableFile(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace common
