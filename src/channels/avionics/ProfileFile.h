#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace avionics {

// A Windows profile ("INI") file: [Section] headers and key=value lines.
// Section and key names compare without regard to case; the first section
// or key of a name wins; lines starting with ';' are comments.
class CProfileFile {
public:
    struct Entry {
        std::string szKey;
        std::string szValue;
    };

    // Files larger than this are not profile files we read.
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    bool LoadFile(const std::filesystem::path& path);
    void LoadText(std::string_view text);

    // The entries of the first section of that name; null when there is none.
    const std::vector<Entry>* Section(std::string_view name) const;
    // The characters the profile functions need to hand the section out
    // ("key=value" and a terminator per entry, and one at the end).
    std::size_t SectionSize(std::string_view name) const;
    // The value of the first entry of `key` in `section`, surrounding quotes
    // removed; `fallback` when there is none.
    std::string String(std::string_view section, std::string_view key, std::string_view fallback) const;

private:
    struct SectionData {
        std::string szName;
        std::vector<Entry> entries;
    };
    std::vector<SectionData> mSections;
};

}  // namespace avionics
