/*
 * Parses the server's plain-text listings into names and times and works out a file's kind from
 * its name. It also checks that a server name is safe to use as a single path step, and formats
 * times as local date and time strings. Listing lines are split and trimmed first; names are then
 * checked before they are kept.
 */
#include "Listing.h"

#include <charconv>

namespace importfetch {

namespace {

constexpr std::size_t kMaxNameChars = 255;

// Lines of a listing, without their line ends; empty lines dropped.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        // A last line with no newline is still kept; this ends the loop after it.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::tm LocalTime(std::time_t time) {
    std::tm local {};
    ::localtime_r(&time, &local);
    return local;
}

}  // namespace

// Only the character after the first dash counts, and case does not matter. "B737-I-Gear
// lever.xml" gives Input, "readme.txt" gives None, and "x-" gives None because nothing follows the
// dash.
FileKind KindOf(const std::string& fileName) {
    std::size_t dash = fileName.find('-');
    if (dash == std::string::npos || dash + 1 >= fileName.size()) return FileKind::None;
    switch (fileName[dash + 1]) {
    case 'I':
    case 'i': return FileKind::Input;
    case 'O':
    case 'o': return FileKind::Output;
    case 'B':
    case 'b': return FileKind::Board;
    default: return FileKind::None;
    }
}

bool IsSafeServerName(std::string_view name) {
    // A name is refused if it is empty, longer than 255 characters, "." or "..".
    if (name.empty() || name.size() > kMaxNameChars || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        // Both slash styles and every control character, DEL included, are refused, so a name
        // cannot add a path step.
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    }
    // Drive-style names ("C:x") mean a location elsewhere on the original platform.
    if (name.size() >= 2 && name[1] == ':') return false;
    return true;
}

std::vector<std::string> ParseFolderListing(std::string_view text, std::vector<std::string>* refused) {
    std::vector<std::string> folders;
    for (std::string_view line : Lines(text)) {
        if (IsSafeServerName(line)) {
            folders.emplace_back(line);
        } else if (refused) {
            refused->emplace_back(line);
        }
    }
    return folders;
}

std::vector<ListedFile> ParseFileListing(std::string_view text, std::vector<std::string>* refused) {
    std::vector<ListedFile> files;
    for (std::string_view line : Lines(text)) {
        std::size_t comma = line.find(',');
        // A line with no comma is skipped silently and is not added to refused.
        if (comma == std::string_view::npos) continue;
        std::string_view name = line.substr(0, comma);
        if (!IsSafeServerName(name)) {
            if (refused) refused->emplace_back(name);
            continue;
        }
        std::string_view seconds = line.substr(comma + 1);
        while (!seconds.empty() && seconds.front() == ' ') seconds.remove_prefix(1);
        long long value = 0;
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
        files.push_back({std::string(name), static_cast<std::time_t>(value)});
    }
    return files;
}

std::string FormatDate(std::time_t time) {
    const std::tm local = LocalTime(time);
    char text[128];
    // strftime returns 0 when the text does not fit, which gives an empty string instead of
    // garbage.
    return std::string(text, std::strftime(text, sizeof text, "%B %d, %Y", &local));
}

std::string FormatTime(std::time_t time) {
    const std::tm local = LocalTime(time);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, "%I:%M:%S %p", &local));
}

}  // namespace importfetch
