#pragma once

#include "channels/avionics/ChooserItem.h"

#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <string_view>

namespace avionics {

// Longest line of "SysVar.txt", its line feed included.
inline constexpr std::size_t kMaxSysVarLine = 999;

// Reads the pmSystems variables of "SysVar.txt": one variable a line,
// "offset size-or-bit name [multiplier] [comment]". Reading stops at a last
// line without a line feed; comments, malformed and overlong lines are
// skipped.
ChooserList ReadSysVar(const std::filesystem::path& path);
ChooserList ReadSysVar(std::istream& in);

// One line without its line feed; nothing when the line lists no variable.
std::optional<ChooserItem> ParseSysVarLine(std::string_view line);

}  // namespace avionics
