/*
 * Finds the installer named by the version file inside the unpack folder and starts it as a
 * detached process. InstallerPath accepts only a contained relative name whose steps are not links
 * and which ends at a regular file. StartDetached then marks that file executable and
 * double-forks, so the installer runs in its own session and reports a failed exec back through a
 * pipe.
 */
#include "InstallerLaunch.h"

#include "ArchiveUnpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace updater {

namespace fs = std::filesystem;

// The folder is made canonical first, so only the steps named by `name` are checked for links; a
// backslash is refused along with whatever IsContainedPath refuses.
fs::path InstallerPath(const fs::path& folder, const std::string& name) {
    if (!IsContainedPath(name) || name.find('\\') != std::string::npos) return {};
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec) return {};
    const fs::path candidate = base / name;
    // No step of the way may be a link: whatever the archive held stays put.
    fs::path walked = base;
    for (const auto& step : fs::path(name)) {
        if (step.empty() || step == ".") continue;
        walked /= step;
        if (fs::is_symlink(fs::symlink_status(walked, ec))) return {};
    }
    if (!fs::is_regular_file(fs::symlink_status(candidate, ec))) return {};
    return candidate;
}

bool StartDetached(const fs::path& program, const fs::path& folder, std::string* error) {
    // Archives (zip above all) often lose the execute bit.
    if (::chmod(program.c_str(), 0700) != 0) {
        if (error) *error = std::string("cannot make the installer executable: ") + std::strerror(errno);
        return false;
    }
    // The grandchild reports a failed exec through this pipe.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const std::string path = program.string();
    const std::string dir = folder.string();
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};

    // The first child starts a new session, forks again, then exits, so the installer is not a
    // child of this process. Its exit status (0, or 1 when the second fork failed) is what waitpid
    // sees.
    pid_t child = ::fork();
    if (child < 0) {
        if (error) *error = std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        ::close(pipeFds[0]);
        // A failed chdir or execv falls through to send errno. stdin comes from /dev/null, while
        // stdout and stderr stay inherited.
        if (::chdir(dir.c_str()) == 0) {
            int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                ::dup2(devNull, 0);
                if (devNull > 2) ::close(devNull);
            }
            ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
            ::execv(path.c_str(), argv);
        }
        int code = errno;
        ssize_t ignored = ::write(pipeFds[1], &code, sizeof code);
        (void)ignored;
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t got;
    // The pipe's write end closes at a successful exec (close-on-exec) or at the grandchild's
    // exit. So this read returns 0 bytes on success, or the errno value on failure.
    while ((got = ::read(pipeFds[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(pipeFds[0]);
    if (got == static_cast<ssize_t>(sizeof code)) {
        if (error) *error = std::string("cannot start the installer: ") + std::strerror(code);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = "cannot start the installer";
        return false;
    }
    return true;
}

}  // namespace updater
