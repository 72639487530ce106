/*
 * Wraps dlopen, dlsym and dlclose. Load is the only way to build an object, so every instance
 * holds a handle that dlopen returned, and its destructor closes that handle once.
 */
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::filesystem::path& path, std::string* error) {
    // RTLD_NOW resolves all symbols now, so a missing dependency fails here and not at a later
    // call; RTLD_LOCAL keeps the library's symbols out of later lookups.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error) {
            const char* text = ::dlerror();
            *error = text ? text : "unknown error";
        }
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, path));
}

DynamicLibrary::DynamicLibrary(void* handle, std::filesystem::path path)
    : mHandle(handle), mPath(std::move(path)) {}

DynamicLibrary::~DynamicLibrary() { ::dlclose(mHandle); }

void* DynamicLibrary::Symbol(const char* name) const { return ::dlsym(mHandle, name); }

}  // namespace platform
