/*
 * Parses profile text into an ordered list of sections, each holding its entries in file order,
 * and answers lookups by scanning that list linearly without regard to case. LoadFile reads the
 * whole file into memory, up to kMaxFileSize, and hands the text to LoadText. Both start by
 * clearing the earlier contents, so a failed load leaves no sections. Section, SectionSize and
 * String read the parsed data; when a name appears more than once, all three use only its first
 * section.
 */
#include "channels/avionics/ProfileFile.h"

#include "channels/avionics/OffsetText.h"

#include <fstream>

namespace avionics {

bool CProfileFile::LoadFile(const std::filesystem::path& path) {
    // Cleared before opening, so a missing, oversized or unreadable file leaves the object empty
    // instead of holding the previous file.
    mSections.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text;
    char buffer[65536];
    // The last chunk is usually shorter than the buffer. read() then reports failure but gcount()
    // still counts the bytes it got, so the tail is appended. The loop ends when a read gets
    // nothing.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileSize) return false;
    }
    // Reaching end of file sets eof and fail; only bad marks a real read error.
    if (in.bad()) return false;
    LoadText(text);
    return true;
}

void CProfileFile::LoadText(std::string_view text) {
    mSections.clear();
    SectionData* current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // The next line starts after the line feed, so a last line without one is still parsed.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // A header without ']' takes the rest of the line as its name. Duplicate headers
            // become separate sections, and lookups only ever see the first one.
            const std::string_view name = TrimBlanks(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            mSections.push_back({std::string(name), {}});
            // push_back can move the vector's storage, so the pointer is taken again from back()
            // after every new section.
            current = &mSections.back();
            continue;
        }
        if (!current) continue;  // lines before the first section belong to none
        const auto equals = line.find('=');
        Entry entry;
        // A line without '=' is kept as a key with an empty value, so readers still see it and can
        // reject it.
        if (equals == std::string_view::npos) {
            entry.szKey = std::string(line);
        } else {
            entry.szKey = std::string(TrimBlanks(line.substr(0, equals)));
            entry.szValue = std::string(TrimBlanks(line.substr(equals + 1)));
        }
        current->entries.push_back(std::move(entry));
    }
}

const std::vector<CProfileFile::Entry>* CProfileFile::Section(std::string_view name) const {
    for (const auto& section : mSections) {
        if (EqualsIgnoringCase(section.szName, name)) return &section.entries;
    }
    return nullptr;
}

std::size_t CProfileFile::SectionSize(std::string_view name) const {
    const auto* entries = Section(name);
    if (!entries) return 0;
    // Starts at 1 for the closing terminator; each entry counts key, '=', value and its own
    // terminator, including entries that had no '='. Example: "1=A" and "22=BB" give 1 + 4 + 6 =
    // 11.
    std::size_t size = 1;
    for (const auto& entry : *entries) size += entry.szKey.size() + 1 + entry.szValue.size() + 1;
    return size;
}

std::string CProfileFile::String(std::string_view section, std::string_view key, std::string_view fallback) const {
    const auto* entries = Section(section);
    if (!entries) return std::string(fallback);
    for (const auto& entry : *entries) {
        if (!EqualsIgnoringCase(entry.szKey, key)) continue;
        std::string_view value = entry.szValue;
        // Strips one pair of matching quotes only: "\"word\"" gives word, while a lone quote or
        // mismatched quotes are left as they are.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::string(fallback);
}

}  // namespace avionics
