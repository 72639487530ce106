#include "NamedObjectFile.h"

#include "LastError.h"
#include "ObjectName.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Holds the folder-wide lock that serialises create / release / exists.
class NamespaceLock {
public:
    NamespaceLock(const std::filesystem::path& objectPath, int operation) {
        std::filesystem::path lockPath = objectPath.parent_path() / ".lock";
        // Never through a link: one planted in the folder would have us create
        // or lock a file elsewhere.
        mFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mFd < 0) return;
        while (::flock(mFd, operation) != 0 && errno == EINTR) {
        }
    }
    ~NamespaceLock() {
        if (mFd >= 0) ::close(mFd);
    }
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;
    bool Held() const { return mFd >= 0; }

private:
    int mFd = -1;
};

bool TryExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool Shared(int fd) {
    while (::flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<NamedObjectFile> NamedObjectFile::Acquire(std::string_view name, std::string_view kind, Mode mode,
                                                          std::size_t size, bool* existed,
                                                          const std::function<bool(int fd)>& initFresh) {
    if (existed) *existed = false;
    std::filesystem::path path = ObjectPath(name, kind);
    if (path.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    NamespaceLock guard(path, LOCK_EX);
    if (!guard.Held()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }

    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    if (mode == Mode::CreateOrOpen) flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }

    // Nobody else holds it: this handle makes the object anew.
    bool fresh = TryExclusive(fd);
    if (fresh && mode == Mode::OpenExisting) {
        ::close(fd);  // a stale file of a holder that is gone
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (fresh) {
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
            (initFresh && !initFresh(fd))) {
            ::close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < size) {
            ::close(fd);
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    // Converting EX to SH is not atomic, but every other acquirer and tester is
    // held back by the namespace lock meanwhile.
    if (!Shared(fd)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (existed) *existed = !fresh;
    SetLastError(fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return std::unique_ptr<NamedObjectFile>(new NamedObjectFile(fd, std::move(path)));
}

bool NamedObjectFile::Exists(std::string_view name, std::string_view kind) {
    std::filesystem::path path = ObjectPath(name, kind);
    if (path.empty()) return false;
    // Exclusive even for a test: two testers probing one file with LOCK_EX
    // would otherwise each see the other as a holder.
    NamespaceLock guard(path, LOCK_EX);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool held = !TryExclusive(fd);
    ::close(fd);
    return held;
}

NamedObjectFile::~NamedObjectFile() {
    NamespaceLock guard(mPath, LOCK_EX);
    // The last holder removes the file so the folder does not fill up.
    if (guard.Held() && TryExclusive(mFd)) ::unlink(mPath.c_str());
    ::close(mFd);
}

}  // namespace platform
