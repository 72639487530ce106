#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// Replaces `path` with `contents` so that a crash or a full disk never leaves
// a truncated file: the bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the target. An existing
// file keeps its permissions; a read-only one is not replaced (the user made
// it so). A symbolic link is followed: its target is replaced, the link
// stays. On failure the target is untouched and `error` says why.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string* error = nullptr);

// Whether `path` is an existing file that its owner may not write (no write
// permission bit for us), which WriteFileAtomically refuses to replace.
bool IsReadOnlyFile(const std::filesystem::path& path);

// Removes the temporary files (".<name>.tmp-XXXXXX") that a write of `path`
// killed half-way left beside it. Only plain files of ours are removed; the
// number removed.
std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& path);

// Copies a file that exists but cannot be read as what it should be to
// "<name>.unreadable" beside it, before a writer replaces it: the user's data
// stays at hand. A different earlier copy is not overwritten: the new one
// then goes to "<name>.unreadable.1" (.2, ...). `kept` gets the copy's path.
// True when there was nothing to keep or the copy was made.
bool KeepUnreadableFile(const std::filesystem::path& path, std::string* error = nullptr,
                        std::filesystem::path* kept = nullptr);

}  // namespace common
