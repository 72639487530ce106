#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// A run-time loaded shared library; unloaded when the object goes.
class DynamicLibrary {
public:
    // Loads `path`; null with `error` filled when it cannot be loaded.
    static std::unique_ptr<DynamicLibrary> Load(const std::filesystem::path& path, std::string* error = nullptr);

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;

    template <typename Fn>
    Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    const std::filesystem::path& Path() const { return mPath; }

private:
    DynamicLibrary(void* handle, std::filesystem::path path);

    void* mHandle;
    std::filesystem::path mPath;
};

}  // namespace platform
