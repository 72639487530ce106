/*
 * Works out the per-user folders from environment variables with fallbacks, and finds the
 * executable and loaded libraries through /proc and dladdr. DataFolder only needs a directory to
 * exist. RuntimeFolder, through MakePrivateFolder, also needs a real directory owned by the
 * current user with mode 0700. Each function returns an empty path on failure instead of throwing.
 */
#include "Folders.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Makes `dir` (and its parents) and checks that it is a private folder of ours.
bool MakePrivateFolder(const fs::path& dir) {
    std::error_code ec;
    // Errors are ignored here; the lstat below decides the outcome.
    fs::create_directories(dir, ec);
    struct stat st {};
    // lstat and not stat, so a symbolic link in place of the folder is refused rather than
    // followed.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::getuid()) return false;
    // A folder owned by us with other permission bits is tightened to 0700; only a failed chmod
    // rejects it.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

fs::path DataFolder() {
    fs::path dir;
    if (std::string env = EnvOrEmpty("KESTROVA_DATA_DIR"); !env.empty()) {
        dir = env;
    } else {
        fs::path base;
        if (std::string xdg = EnvOrEmpty("XDG_DATA_HOME"); !xdg.empty()) {
            base = xdg;
        } else if (std::string home = EnvOrEmpty("HOME"); !home.empty()) {
            base = fs::path(home) / ".local" / "share";
        } else {
            // With neither variable nor HOME there is no base, so the result is empty.
            return {};
        }
        dir = base / "Veltrane Limited" / "Kestrova KPM";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return {};
    return dir;
}

fs::path RuntimeFolder() {
    if (std::string env = EnvOrEmpty("KESTROVA_RUNTIME_DIR"); !env.empty()) {
        return MakePrivateFolder(env) ? fs::path(env) : fs::path();
    }
    if (std::string xdg = EnvOrEmpty("XDG_RUNTIME_DIR"); !xdg.empty()) {
        fs::path dir = fs::path(xdg) / "kestrova";
        return MakePrivateFolder(dir) ? dir : fs::path();
    }
    // The uid keeps users apart; e.g. uid 1000 gives /tmp/kestrova-1000.
    fs::path dir = "/tmp/kestrova-" + std::to_string(::getuid());
    return MakePrivateFolder(dir) ? dir : fs::path();
}

fs::path ProgramPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

fs::path ProgramFolder() { return ProgramPath().parent_path(); }

fs::path LibraryFolder(const void* address) {
    Dl_info info {};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code ec;
    fs::path file = fs::weakly_canonical(info.dli_fname, ec);
    // When canonicalising fails, the name from dladdr is used as given.
    if (ec) file = info.dli_fname;
    // The main executable reports argv[0]-like names; /proc knows better.
    if (file.is_relative()) return ProgramFolder();
    return file.parent_path();
}

}  // namespace platform
