#pragma once

#include <filesystem>

namespace platform {

// Where the user's configuration and log live:
// $KESTROVA_DATA_DIR, else $XDG_DATA_HOME (or ~/.local/share) followed by
// "Veltrane Limited/Kestrova KPM". Created with its parents; empty on failure.
std::filesystem::path DataFolder();

// Where sockets and named objects live:
// $KESTROVA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/kestrova, else /tmp/kestrova-<uid>.
// Created with mode 0700; empty when it cannot be made safe (for example a
// /tmp folder of that name owned by another user).
std::filesystem::path RuntimeFolder();

// The folder of the running executable ("beside the program").
std::filesystem::path ProgramFolder();

// The full path of the running executable.
std::filesystem::path ProgramPath();

// The folder of the shared library (or executable) that holds `address`.
std::filesystem::path LibraryFolder(const void* address);

}  // namespace platform
