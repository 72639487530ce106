#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace device {

// The reports an interface's reader thread has received and nobody has
// taken yet: 128 slots of 64 bytes. A full ring loses its oldest report, so
// the reader thread never blocks. Not locked: the owner guards it.
class ReportRing {
public:
    static constexpr std::size_t kSlots = 128;
    static constexpr std::size_t kSlotBytes = 64;
    using Slot = std::array<std::uint8_t, kSlotBytes>;

    // Appends a report (cut to 64 bytes); false when its slot could not be allocated.
    bool Push(const std::uint8_t* report, std::size_t length);
    // Removes the oldest report into `out`; false when empty.
    bool Pop(Slot& out);
    std::size_t Count() const { return mCount; }
    void Clear();

private:
    std::array<std::unique_ptr<Slot>, kSlots> mSlots;  // allocated on first use
    std::size_t mFirst = 0;
    std::size_t mCount = 0;
};

}  // namespace device
