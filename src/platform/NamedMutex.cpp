/*
 * Builds named mutexes as bare NamedObjectFile handles of kind "mutex", with no size and no mapped
 * state. Holding the handle is what keeps the mutex in existence, and Exists asks whether any
 * handle is held anywhere.
 */
#include "NamedMutex.h"

#include "NamedObjectFile.h"

namespace platform {

namespace {
constexpr std::string_view kKind = "mutex";
}

NamedMutex::NamedMutex(std::unique_ptr<NamedObjectFile> file, std::string name, bool owned)
    : mFile(std::move(file)), mName(std::move(name)), mOwned(owned) {}

NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name, bool initiallyOwned, bool* existed) {
    bool wasThere = false;
    auto file = NamedObjectFile::Acquire(name, kKind, NamedObjectFile::Mode::CreateOrOpen, 0, &wasThere);
    if (existed) *existed = wasThere;
    if (!file) return nullptr;
    // Like the original: an existing mutex is opened, not taken over.
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(file), std::string(name), initiallyOwned && !wasThere));
}

std::unique_ptr<NamedMutex> NamedMutex::OpenExisting(std::string_view name) {
    auto file = NamedObjectFile::Acquire(name, kKind, NamedObjectFile::Mode::OpenExisting, 0, nullptr);
    if (!file) return nullptr;
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(file), std::string(name), false));
}

bool NamedMutex::Exists(std::string_view name) { return NamedObjectFile::Exists(name, kKind); }

}  // namespace platform
