/*
 * Unpacks zip and tar archives, plain or gzip, bzip2 or xz compressed, into a folder with
 * libarchive, in two passes over the file. CheckEntries reads every header first and refuses the
 * whole archive if any of these appear: an absolute or ".." path, a link pointing out, an entry
 * that is not a file, folder or symbolic link, or entry counts and declared sizes past
 * UnpackLimits. Only then does UnpackArchive reopen the file and write each entry under the folder
 * through libarchive's disk writer. CopyData streams each file's blocks and keeps one running byte
 * total for the whole second pass, so undeclared sizes are still capped.
 */
#include "ArchiveUnpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

namespace updater {

namespace fs = std::filesystem;

namespace {

// Lets unique_ptr free a reader or writer with the matching libarchive call on every return path,
// the early refusals included.
struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ReadDeleter>;
using ArchiveWriter = std::unique_ptr<archive, WriteDeleter>;

// Each call yields a fresh reader placed before the first header; a libarchive reader goes through
// its stream once, so the check pass and the unpack pass each open their own. The format and
// filter calls only add candidates, and the actual format is detected when the file is opened,
// read in 64 KiB blocks. Returns null and fills error when opening fails.
ArchiveReader OpenReader(const fs::path& path, std::string* error) {
    ArchiveReader reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    archive_read_support_filter_xz(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        if (error) *error = std::string("cannot open the archive: ") + archive_error_string(reader.get());
        return nullptr;
    }
    return reader;
}

// A symbolic link's target, taken relative to the folder of the link, must
// not climb above the unpack folder.
bool LinkStaysInside(const std::string& entryPath, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    // depth counts the real folder steps of the link's own folder, e.g. 2 for "a/b/link". Each
    // target step then moves it, so "../../x" goes 2→1→0→1 and passes, while "../../../x" would
    // reach -1 and fail.
    int depth = 0;
    for (const auto& step : fs::path(entryPath).parent_path()) {
        if (step != "." && !step.empty()) ++depth;
    }
    for (const auto& step : fs::path(target)) {
        if (step == "..") {
            if (--depth < 0) return false;
        } else if (step != "." && !step.empty()) {
            ++depth;
        }
    }
    return true;
}

// First pass: reads headers only, never data, so a refusal happens before anything reaches the
// disk. True only when the reader hit the end cleanly and saw at least one entry.
bool CheckEntries(const fs::path& path, const UnpackLimits& limits, std::string* error) {
    ArchiveReader reader = OpenReader(path, error);
    if (!reader) return false;
    archive_entry* entry = nullptr;
    std::uint64_t total = 0;
    std::uint32_t count = 0;
    int status;
    auto refuse = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        if (!name || !IsContainedPath(name)) return refuse(std::string("unsafe entry in the archive: ") + (name ? name : "(none)"));
        if (const char* hard = archive_entry_hardlink(entry); hard && !IsContainedPath(hard))
            return refuse(std::string("link leading out of the archive: ") + name);
        if (const char* soft = archive_entry_symlink(entry); soft && !LinkStaysInside(name, soft))
            return refuse(std::string("link leading out of the archive: ") + name);
        const mode_t type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return refuse(std::string("unsupported entry type in the archive: ") + name);
        if (++count > limits.maxEntries) return refuse("the archive has too many entries");
        // Entries without a declared size add nothing here; their real bytes are capped by
        // CopyData in the second pass.
        if (archive_entry_size_is_set(entry)) total += static_cast<std::uint64_t>(archive_entry_size(entry));
        if (total > limits.maxTotalBytes) return refuse("the archive unpacks to more than allowed");
    }
    if (status != ARCHIVE_EOF) return refuse(std::string("damaged archive: ") + archive_error_string(reader.get()));
    if (count == 0) return refuse("the archive is empty or not an archive");
    return true;
}

// Copies one entry's data blocks at the offsets libarchive reports. `written` is the caller's
// total across all entries and is checked before each block is written, so the limit is never
// passed on disk.
bool CopyData(archive* reader, archive* writer, std::uint64_t& written, const UnpackLimits& limits,
              std::string* error) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        written += size;
        if (written > limits.maxTotalBytes) {
            if (error) *error = "the archive unpacks to more than allowed";
            return false;
        }
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            if (error) *error = archive_error_string(writer);
            return false;
        }
    }
    if (status != ARCHIVE_EOF) {
        if (error) *error = std::string("damaged archive: ") + archive_error_string(reader);
        return false;
    }
    return true;
}

}  // namespace

// Checked per path step, so "a..b" passes while "a/../b" fails; an embedded NUL byte inside the
// string is refused too.
bool IsContainedPath(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    for (const auto& step : fs::path(name)) {
        if (step == "..") return false;
    }
    return true;
}

bool UnpackArchive(const fs::path& archivePath, const fs::path& folder, std::string* error,
                   const UnpackLimits& limits) {
    // Nothing is written unless the whole archive passes the check first; the check opens and
    // reads with its own reader.
    if (!CheckEntries(archivePath, limits, error)) return false;

    ArchiveReader reader = OpenReader(archivePath, error);
    if (!reader) return false;
    ArchiveWriter writer(archive_write_disk_new());
    // Checked above already; the disk writer's own guards stay on as a second
    // line (no writing through links, no "..").
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    archive_entry* entry = nullptr;
    std::uint64_t written = 0;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const std::string name = archive_entry_pathname(entry);
        // Entry names are relative (checked above), so prefixing the folder puts each one beneath
        // it. A hard link's target gets the same prefix, while a symbolic link's target stays
        // relative to its own folder, as LinkStaysInside measured it.
        archive_entry_set_pathname(entry, (folder / name).c_str());
        if (const char* hard = archive_entry_hardlink(entry)) archive_entry_set_hardlink(entry, (folder / hard).c_str());
        // Set-id bits from a download have no business on this machine.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            if (error) *error = "cannot unpack " + name + ": " + archive_error_string(writer.get());
            return false;
        }
        // Only regular files carry data; folders and links are complete after their header.
        // `written` keeps counting over the whole archive.
        if (archive_entry_filetype(entry) == AE_IFREG && !CopyData(reader.get(), writer.get(), written, limits, error)) return false;
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            if (error) *error = "cannot unpack " + name + ": " + archive_error_string(writer.get());
            return false;
        }
    }
    if (status != ARCHIVE_EOF) {
        if (error) *error = std::string("damaged archive: ") + archive_error_string(reader.get());
        return false;
    }
    // The close result decides the final answer as well, after every entry has been written.
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

}  // namespace updater
