#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Turns a kernel-object name into one file name component. Every byte
// outside [A-Za-z0-9_-] is written as %XX, so no name (a board serial number
// is outside data) can reach outside the folder it is placed in; very long
// names are cut and made unique with a hash of the whole name.
std::string EscapeObjectName(std::string_view name);

// The file that stands for the named object `name` of the given kind
// ("mutex", "event", "shm") in <runtime>/objects. Empty when the runtime
// folder is not available.
std::filesystem::path ObjectPath(std::string_view name, std::string_view kind);

}  // namespace platform
