#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class NamedObjectFile;

// A named block of memory of fixed size that several processes map. It
// exists while some handle is open; a fresh block is all zero.
class NamedSharedMemory {
public:
    // Creates the block or opens the existing one (`existed` tells which).
    // An existing block smaller than `size` is refused. Null on failure.
    static std::unique_ptr<NamedSharedMemory> CreateOrOpen(std::string_view name, std::size_t size,
                                                           bool* existed = nullptr);
    // Opens the block only when it exists and holds at least `size` bytes.
    static std::unique_ptr<NamedSharedMemory> OpenExisting(std::string_view name, std::size_t size);

    static bool Exists(std::string_view name);

    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    std::uint8_t* Data() { return mData; }
    const std::uint8_t* Data() const { return mData; }
    std::size_t Size() const { return mSize; }

    // Bounded copies; false when the range does not fit the block.
    bool Read(std::size_t offset, void* out, std::size_t count) const;
    bool Write(std::size_t offset, const void* in, std::size_t count);

    const std::string& Name() const { return mName; }

private:
    NamedSharedMemory(std::unique_ptr<NamedObjectFile> file, std::uint8_t* data, std::size_t size, std::string name);
    static std::unique_ptr<NamedSharedMemory> Map(std::unique_ptr<NamedObjectFile> file, std::size_t size,
                                                  std::string_view name);

    std::unique_ptr<NamedObjectFile> mFile;
    std::uint8_t* mData;
    std::size_t mSize;
    std::string mName;
};

}  // namespace platform
