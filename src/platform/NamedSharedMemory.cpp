/*
 * Maps a NamedObjectFile of kind "shm" read-write and shared, so handles with the same name see
 * the same bytes. Acquire sizes a fresh file, or checks that an existing one is long enough,
 * before Map creates the view. The destructor unmaps before mFile is destroyed and releases the
 * object. Read and Write copy only within the mapped size.
 */
#include "NamedSharedMemory.h"

#include "LastError.h"
#include "NamedObjectFile.h"

#include <sys/mman.h>

#include <cstring>

namespace platform {

namespace {
constexpr std::string_view kKind = "shm";
}

NamedSharedMemory::NamedSharedMemory(std::unique_ptr<NamedObjectFile> file, std::uint8_t* data, std::size_t size,
                                     std::string name)
    : mFile(std::move(file)), mData(data), mSize(size), mName(std::move(name)) {}

NamedSharedMemory::~NamedSharedMemory() {
    // A zero-size block was never mapped, so there is nothing to unmap.
    if (mSize > 0) ::munmap(mData, mSize);
}

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::Map(std::unique_ptr<NamedObjectFile> file, std::size_t size,
                                                          std::string_view name) {
    std::uint8_t* data = nullptr;
    // mmap rejects a zero length, so a zero-size block keeps a null data pointer.
    if (size > 0) {
        // Only the requested size is mapped, even when an existing file is longer.
        void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file->Fd(), 0);
        if (view == MAP_FAILED) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        data = static_cast<std::uint8_t*>(view);
    }
    return std::unique_ptr<NamedSharedMemory>(new NamedSharedMemory(std::move(file), data, size, std::string(name)));
}

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::CreateOrOpen(std::string_view name, std::size_t size,
                                                                   bool* existed) {
    bool wasThere = false;
    auto file = NamedObjectFile::Acquire(name, kKind, NamedObjectFile::Mode::CreateOrOpen, size, &wasThere);
    if (existed) *existed = wasThere;
    if (!file) return nullptr;
    auto block = Map(std::move(file), size, name);
    // On failure the error set by Acquire or Map stands.
    if (block) SetLastError(wasThere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return block;
}

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::OpenExisting(std::string_view name, std::size_t size) {
    auto file = NamedObjectFile::Acquire(name, kKind, NamedObjectFile::Mode::OpenExisting, size, nullptr);
    if (!file) return nullptr;
    return Map(std::move(file), size, name);
}

bool NamedSharedMemory::Exists(std::string_view name) { return NamedObjectFile::Exists(name, kKind); }

bool NamedSharedMemory::Read(std::size_t offset, void* out, std::size_t count) const {
    // Two comparisons so that offset + count cannot wrap; e.g. mSize 16, offset 12, count 8 fails
    // since 8 > 4.
    if (offset > mSize || count > mSize - offset) return false;
    std::memcpy(out, mData + offset, count);
    return true;
}

bool NamedSharedMemory::Write(std::size_t offset, const void* in, std::size_t count) {
    // Same bounds rule as Read.
    if (offset > mSize || count > mSize - offset) return false;
    std::memcpy(mData + offset, in, count);
    return true;
}

}  // namespace platform
