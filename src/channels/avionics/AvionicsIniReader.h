#pragma once

#include "channels/avionics/ChooserItem.h"
#include "channels/avionics/ProfileFile.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace avionics {

// Which entries a chooser lists: switches for an input page, lights for an
// output page.
enum class ChooserDirection { Input, Output };

// The buffer each section is read into, and what is shown when a section
// does not fit.
inline constexpr std::size_t kSectionBufferSize = 255999;
inline constexpr const char* kSectionTooLargeText = "Unable to allocate enought memory to read offset list.";

// Reads "AST_SDK.ini" or "Sim-Avionics.ini": the "SWITCH PASS THRU" entries
// (input) or the "Lights" entries (output), typed by "Offset Size" and the
// "General" defaults. Malformed entries are skipped.
ChooserList ReadAvionicsIni(const std::filesystem::path& path, ChooserDirection direction);
ChooserList ReadAvionicsIni(const CProfileFile& file, ChooserDirection direction);

}  // namespace avionics
