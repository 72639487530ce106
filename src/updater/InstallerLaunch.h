#pragma once

#include <filesystem>
#include <string>

namespace updater {

// The installer `name` inside `folder`, when it is a regular file there (not
// a link, not outside through ".."); empty otherwise.
std::filesystem::path InstallerPath(const std::filesystem::path& folder, const std::string& name);

// Starts the program without a shell, in its own session with `folder` as
// its working folder, detached from this process so it outlives it.
bool StartDetached(const std::filesystem::path& program, const std::filesystem::path& folder, std::string* error);

}  // namespace updater
