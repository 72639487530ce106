#pragma once

#include <cstddef>
#include <functional>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

// The file behind one handle to a named object. A named object exists exactly
// while some process holds a shared flock on its file: a holder that dies
// releases it with its file descriptors. Creation, release and the existence
// test are serialised through one lock file in the objects folder, so the
// "was it fresh?" decision and the unlink of the last holder never race.
class NamedObjectFile {
public:
    enum class Mode { CreateOrOpen, OpenExisting };

    // Holds the object `name` of `kind`. `existed` tells whether another handle
    // held it already. A fresh object's file is truncated to `size` bytes (all
    // zero) and handed to `initFresh` before any other process can open it; an
    // existing one must be at least `size` bytes long. Null on failure.
    static std::unique_ptr<NamedObjectFile> Acquire(std::string_view name, std::string_view kind, Mode mode,
                                                    std::size_t size, bool* existed,
                                                    const std::function<bool(int fd)>& initFresh = {});

    // Whether any handle to the object exists, in any process.
    static bool Exists(std::string_view name, std::string_view kind);

    ~NamedObjectFile();
    NamedObjectFile(const NamedObjectFile&) = delete;
    NamedObjectFile& operator=(const NamedObjectFile&) = delete;

    int Fd() const { return mFd; }
    const std::filesystem::path& Path() const { return mPath; }

private:
    NamedObjectFile(int fd, std::filesystem::path path) : mFd(fd), mPath(std::move(path)) {}

    int mFd;
    std::filesystem::path mPath;
};

}  // namespace platform
