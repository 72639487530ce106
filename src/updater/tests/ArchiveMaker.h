/*
 * Writes test archives with libarchive, in zip or pax tar format. Each ArchiveItem becomes a
 * regular file, or a symbolic link when symlinkTo is set. MakeArchive stops adding entries after
 * the first failure but always closes and frees the writer.
 */
#pragma once

// Builds small zip and tar archives for the tests, hostile ones included.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace nettest {

// The defaults keep brace lists short: a link is written as {name, "", target}.
struct ArchiveItem {
    ArchiveItem(std::string itemName, std::string itemContent, std::string linkTarget = {}, int itemMode = 0644)
        : name(std::move(itemName)), content(std::move(itemContent)), symlinkTo(std::move(linkTarget)), mode(itemMode) {}

    std::string name;
    std::string content;       // a regular file's bytes
    std::string symlinkTo;     // non-empty: a symbolic link
    int mode = 0644;
};

enum class ArchiveFormat { Zip, Tar };

inline bool MakeArchive(const std::filesystem::path& path, ArchiveFormat format, const std::vector<ArchiveItem>& items) {
    archive* a = archive_write_new();
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
    }
    bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    for (const auto& item : items) {
        if (!ok) break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        if (!item.symlinkTo.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.symlinkTo.c_str());
            // A link carries no size and no data; its target is all it holds.
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, item.mode);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        }
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        // An empty regular file needs only its header.
        if (ok && item.symlinkTo.empty() && !item.content.empty())
            ok = archive_write_data(a, item.content.data(), item.content.size()) ==
                 static_cast<la_ssize_t>(item.content.size());
        archive_entry_free(entry);
    }
    // Close runs even after a failure, and its result joins ok, so an archive that could not be
    // finished also reports false.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// A stand-in installer: a shell script that writes "installed" to `marker`.
inline std::string InstallerScript(const std::filesystem::path& marker) {
    return "#!/bin/sh\necho installed > '" + marker.string() + "'\n";
}

}  // namespace nettest
