#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// MD5 (RFC 1321) as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

// MD5 of a file's contents; nothing when the file cannot be read.
std::optional<std::string> Md5FileHex(const std::filesystem::path& path);

}  // namespace common
