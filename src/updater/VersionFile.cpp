/*
 * Reads the update server's version line and compares release versions. TakeNumber and TakeChar
 * consume a string_view from its front, so FromText and Parse walk one text left to right. Read
 * loads only enough bytes of a file for one line and hands them to Parse.
 */
#include "VersionFile.h"

#include <charconv>
#include <fstream>

namespace updater {

namespace {

// A decimal number as sscanf's %d reads it (leading blanks and a sign
// allowed); `text` moves past it. Out-of-range values keep their low 16 bits,
// as the two-word comparison does.
std::optional<std::uint16_t> TakeNumber(std::string_view& text) {
    // Only blanks and tabs are skipped; an empty or all-blank text has no number.
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    bool negative = false;
    // from_chars takes no sign, so the sign is consumed here and applied afterwards: "-1" reads 1,
    // wraps to 2^64-1 and keeps 65535.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A text with no digit after the optional sign, such as "x", gives nothing.
    if (error == std::errc::invalid_argument) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (negative) value = 0 - value;
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<CModuleVersion> CModuleVersion::FromText(std::string_view text) {
    std::uint16_t parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Stops quietly at the first missing dot or number after the first one, so "3.1beta" gives
        // 3.1.0.0.
        if (i > 0 && !TakeChar(text, '.')) break;
        auto number = TakeNumber(text);
        if (!number) {
            if (i == 0) return std::nullopt;
            break;
        }
        parts[i] = *number;
    }
    return CModuleVersion {parts[0], parts[1], parts[2], parts[3]};
}

bool IsNewer(const CModuleVersion& offered, const CModuleVersion& current) {
    if (offered.High() != current.High()) return offered.High() > current.High();
    return offered.Low() > current.Low();
}

std::optional<VersionFile> VersionFile::Parse(std::string_view text) {
    // Only the first line is used, cut to kMaxLineChars characters; a text without a newline is
    // taken whole.
    text = text.substr(0, text.find('\n') == std::string_view::npos ? text.size() : text.find('\n'));
    text = text.substr(0, kMaxLineChars);
    // A server on another system may end the line with CR LF.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);

    VersionFile file;
    std::uint16_t parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Unlike FromText, all four numbers are required, so "3.1,url,setup" fails here.
        if (i > 0 && !TakeChar(text, '.')) return std::nullopt;
        auto number = TakeNumber(text);
        if (!number) return std::nullopt;
        parts[i] = *number;
    }
    if (!TakeChar(text, ',')) return std::nullopt;
    file.version = {parts[0], parts[1], parts[2], parts[3]};
    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    file.archiveUrl = std::string(text.substr(0, comma));
    file.installer = std::string(text.substr(comma + 1));
    if (file.archiveUrl.empty() || file.installer.empty()) return std::nullopt;
    return file;
}

std::optional<VersionFile> VersionFile::Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Two bytes past the line limit leave room for a full-length line's CR LF; Parse cuts
    // everything after the first line.
    std::string text(kMaxLineChars + 2, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return Parse(text);
}

}  // namespace updater
