/*
 * Writes files so that a reader sees either the old contents or the new ones, and protects user
 * data around such writes. WriteFileAtomically resolves a symbolic link and refuses files that
 * IsReadOnlyFile reports. It then writes a mkostemp file named from TemporaryPrefix in the
 * target's folder, copies the target's mode onto it, syncs it, renames it over the target and
 * syncs the folder. RemoveStaleTemporaryFiles finds what that write leaves behind by the same
 * prefix plus six random characters. KeepUnreadableFile copies a damaged file aside, using
 * SameContents to reuse an identical earlier copy.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace common {

namespace {

bool Fail(std::string* error, const std::string& what) {
    // Reads errno, so it must run before a later call can change it. When error is null it writes
    // nothing, and it always returns false so callers can return its result.
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write removes only the bytes written and loops for the rest, while EINTR retries
        // the same write.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

constexpr const char* kTemporarySuffix = ".tmp-";
constexpr std::size_t kTemporaryRandomLength = 6;  // the XXXXXX of mkostemp

std::string TemporaryPrefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + kTemporarySuffix;
}

bool SameContents(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    if (std::filesystem::file_size(a, ec) != std::filesystem::file_size(b, ec) || ec) return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second) return false;
    char x[64 * 1024];
    char y[sizeof x];
    for (;;) {
        first.read(x, sizeof x);
        second.read(y, sizeof y);
        // Both streams read full blocks until their end, so files of equal length give equal
        // counts.
        if (first.gcount() != second.gcount()) return false;
        // When both counts are zero the files ran out together, and only a read error makes them
        // differ then.
        if (first.gcount() == 0) return !first.bad() && !second.bad();
        if (std::memcmp(x, y, static_cast<std::size_t>(first.gcount())) != 0) return false;
    }
}

}  // namespace

bool IsReadOnlyFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // By the mode bits rather than access(): an administrator may write
    // anything, yet a file its owner made read-only is still meant to stay.
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) == 0;
    // For someone else's file, read-only means access() refuses writing with EACCES; other
    // failures, such as EROFS on a read-only file system, do not count.
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    const std::string prefix = TemporaryPrefix(path);
    std::size_t removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Example: for config.xml the prefix is ".config.xml.tmp-", which is 16 characters, so
        // only 22-character names that start with it match.
        if (name.size() != prefix.size() + kTemporaryRandomLength || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link, or a file of another user whose name
        // matches, is left alone.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

bool WriteFileAtomically(const std::filesystem::path& linkOrFile, std::string_view contents, std::string* error) {
    // A symbolic link is written through: the file it points to is replaced
    // and the link stays as the user made it.
    std::filesystem::path path = linkOrFile;
    std::error_code ec;
    if (std::filesystem::is_symlink(linkOrFile, ec)) {
        std::filesystem::path target = std::filesystem::canonical(linkOrFile, ec);
        // canonical resolves every link in the chain to the final file. If it fails, path stays
        // the link itself.
        if (!ec) path = target;
    }
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    if (IsReadOnlyFile(path)) {
        if (error) *error = path.string() + " is read-only";
        return false;
    }
    // The temporary file sits in the target's folder so the rename stays within one file system.
    std::string tmpl = (dir / (TemporaryPrefix(path) + "XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot create a temporary file in " + dir.string());

    struct stat st {};
    mode_t mode = 0644;
    if (::stat(path.c_str(), &st) == 0) {
        // The existing permission bits carry over, including setuid, setgid and sticky. Without
        // this step the new file keeps the 0600 that mkostemp gives it.
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and restored at once. A umask of
        // 022 gives 0666 & ~022 = 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // The data reaches the disk before the rename, so a crash after it cannot expose an empty or
    // partial file under the target's name.
    bool ok = WriteAll(fd, contents) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        Fail(error, "cannot write " + tmpl);
        ::close(fd);
        ::unlink(tmpl.c_str());
        return false;
    }
    // close can report a write error that the earlier calls did not, so it is checked before the
    // rename.
    if (::close(fd) != 0) {
        Fail(error, "cannot write " + tmpl);
        ::unlink(tmpl.c_str());
        return false;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        Fail(error, "cannot replace " + path.string());
        ::unlink(tmpl.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool KeepUnreadableFile(const std::filesystem::path& path, std::string* error, std::filesystem::path* kept) {
    std::error_code ec;
    // A missing file has nothing to keep; it counts as success and leaves kept untouched.
    if (!std::filesystem::exists(path, ec)) return true;
    std::filesystem::path base = path;
    base += ".unreadable";
    std::filesystem::path keep = base;
    // The same bytes kept before need no second copy; other bytes kept before
    // may be an earlier configuration and stay.
    for (int n = 1; std::filesystem::exists(keep, ec) && !SameContents(path, keep); ++n) {
        // Example: if cfg.unreadable holds other bytes and cfg.unreadable.1 holds the same bytes,
        // the loop stops at .1 and no copy is made. If .1 also differs, .2 is tried.
        keep = base;
        keep += "." + std::to_string(n);
    }
    // The loop ends either at a free name, which gets the copy, or at a copy with identical
    // contents, which is reused as it is.
    if (!std::filesystem::exists(keep, ec)) {
        std::filesystem::copy_file(path, keep, ec);
        if (ec) {
            if (error) *error = "cannot keep a copy of the unreadable file " + path.string() + ": " + ec.message();
            return false;
        }
    }
    if (kept) *kept = keep;
    return true;
}

}  // namespace common
