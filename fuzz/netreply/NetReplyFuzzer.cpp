// Feeds arbitrary bytes to the parsers of the servers' answers and checks
// what they let through.
#include "Listing.h"
#include "VersionFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// A name that passed must be one step below its folder.
void CheckName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") __builtin_trap();
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto file = updater::VersionFile::Parse(text)) {
        if (file->archiveUrl.empty() || file->installer.empty()) __builtin_trap();
        if (file->archiveUrl.size() + file->installer.size() > updater::VersionFile::kMaxLineChars) __builtin_trap();
        // The comparison is a total order.
        const updater::CModuleVersion zero;
        if (updater::IsNewer(file->version, file->version)) __builtin_trap();
        if (updater::IsNewer(file->version, zero) && updater::IsNewer(zero, file->version)) __builtin_trap();
    }
    (void)updater::CModuleVersion::FromText(text);

    for (const std::string& folder : importfetch::ParseFolderListing(text)) CheckName(folder);
    for (const importfetch::ListedFile& file : importfetch::ParseFileListing(text)) {
        CheckName(file.name);
        (void)importfetch::KindOf(file.name);
        (void)importfetch::FormatDate(file.time);
        (void)importfetch::FormatTime(file.time);
    }
    return 0;
}
