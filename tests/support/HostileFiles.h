#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A document whose internal entity (100,000 characters) is used in 20,000
// attributes: under 200 KB that a parser expanding entities turns into 2 GB.
std::string EntityExpansionDocument();

// Configuration files a hostile or unlucky user may leave behind, as one
// table for the reader's tests and the program's.
struct HostileFile {
    const char* name;
    std::string text;
    bool folder = false;  // a folder in the file's place instead of `text`
    const char* kind;     // the words the program uses for what is wrong
    bool replacedBySave;  // a save may replace it, so a copy is kept aside
};
std::vector<HostileFile> HostileConfigurationFiles();
// Puts `file` at `path`: its text, or a folder holding one file.
void PlaceHostileFile(const HostileFile& file, const std::filesystem::path& path);

}  // namespace testsupport
