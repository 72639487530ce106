#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace importfetch {

// What an export file holds, read from its name ("aircraft-I-item.xml").
enum class FileKind { None, Input, Output, Board };

FileKind KindOf(const std::string& fileName);

struct ListedFile {
    std::string name;
    std::time_t time = 0;  // seconds since 1970, UTC
};

// Listings from the file server, one entry a line. Names that could lead
// outside the download folder (separators, "..", control characters,
// absolute) are dropped and reported in `refused`.
std::vector<std::string> ParseFolderListing(std::string_view text, std::vector<std::string>* refused = nullptr);
// "name,seconds": lines without a comma are ignored.
std::vector<ListedFile> ParseFileListing(std::string_view text, std::vector<std::string>* refused = nullptr);

// A name from the server that is safe to use as one step below a folder.
bool IsSafeServerName(std::string_view name);

// Local time: "%B %d, %Y" and "%I:%M:%S %p".
std::string FormatDate(std::time_t time);
std::string FormatTime(std::time_t time);

}  // namespace importfetch
