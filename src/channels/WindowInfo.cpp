/*
 * Gathers a window's title and class, its parent's title and class, and the owning process's
 * executable name and MD5 through the keystroke back end. The executable path is read from the
 * process's /proc exe link.
 */
#include "WindowInfo.h"

#include "common/Md5.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace channels {

std::string ProcessExecutablePath(int processId) {
    if (processId <= 0) return {};
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(processId) + "/exe", error);
    if (error) return std::to_string(error.value());
    return path.string();
}

WindowInfo ReadWindowInfo(IKeystrokeBackend& backend, WindowHandle window) {
    WindowInfo info;
    if (!backend.IsWindow(window)) return info;
    info.text = backend.WindowText(window);
    info.className = backend.WindowClass(window);
    if (const WindowHandle parent = backend.ParentWindow(window); parent != 0) {
        info.parentText = backend.WindowText(parent);
        info.parentClassName = backend.WindowClass(parent);
    }
    const std::string path = ProcessExecutablePath(backend.WindowProcessId(window));
    const auto slash = path.find_last_of('/');
    info.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only an absolute path is hashed. A decimal error number returned in its place is kept as the
    // file name but never hashed. A hash that fails leaves md5 empty.
    if (!path.empty() && path.front() == '/') info.md5 = common::Md5FileHex(path).value_or(std::string());
    return info;
}

}  // namespace channels
