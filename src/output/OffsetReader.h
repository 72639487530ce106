#pragma once

#include <cstddef>
#include <cstdint>

namespace output {

// Reads the raw bytes of one simulator offset (little-endian, as the
// simulator keeps them). The output worker implements it over its own
// FSUIPC link, one request per call.
class IOffsetReader {
public:
    virtual ~IOffsetReader() = default;
    // True when all `size` bytes were read into `destination`.
    virtual bool ReadOffset(std::uint32_t offset, void* destination, std::size_t size) = 0;
};

}  // namespace output
