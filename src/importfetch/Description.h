#pragma once

#include <filesystem>
#include <string>

namespace importfetch {

// The description of an export file: the module's for a complete board
// ("-B-" in the name), the first item's for a port export.
struct DescriptionResult {
    bool ok = false;
    std::string text;  // the description, or the reason there is none
};

DescriptionResult ReadDescription(const std::filesystem::path& file, bool completeBoard);

bool IsCompleteBoardFile(const std::string& name);
// Only export files ("…xml", any case) carry a description.
bool HasDescriptionType(const std::string& name);

}  // namespace importfetch
