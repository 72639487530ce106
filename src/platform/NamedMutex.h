#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class NamedObjectFile;

// A named mutex shared between processes. The system uses these as markers
// ("another instance runs", "logging is wanted", "a resend is running"): the
// mutex exists exactly while some handle to it is open in some process.
class NamedMutex {
public:
    // Creates the mutex, or opens it when it exists (`existed` tells which,
    // and the last error is ERROR_ALREADY_EXISTS then). Null on failure.
    static std::unique_ptr<NamedMutex> Create(std::string_view name, bool initiallyOwned, bool* existed = nullptr);

    // Opens the mutex only when it exists; null otherwise.
    static std::unique_ptr<NamedMutex> OpenExisting(std::string_view name);

    // Whether the mutex exists (some handle to it is open somewhere).
    static bool Exists(std::string_view name);

    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    const std::string& Name() const { return mName; }
    // Whether this handle was created owning the mutex.
    bool Owned() const { return mOwned; }

private:
    NamedMutex(std::unique_ptr<NamedObjectFile> file, std::string name, bool owned);

    std::unique_ptr<NamedObjectFile> mFile;
    std::string mName;
    bool mOwned;
};

}  // namespace platform
