#pragma once

#include "board-emulator/BoardEmulator.h"
#include "device/hid/HidBackend.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace devicetest {

// Offers emulated boards to the device access layer as if they were on the bus.
class EmulatedHidBackend : public device::hid::IHidBackend {
public:
    // Puts a board on the bus (again, after Unplug); returns it for scripting.
    std::shared_ptr<boardemu::BoardEmulator> Plug(std::shared_ptr<boardemu::BoardEmulator> board);
    // Adds only one of a board's interfaces (an incomplete board).
    void PlugSingleInterface(std::shared_ptr<boardemu::BoardEmulator> board, int interfaceIndex);
    // Pulls a board: it leaves the bus and every read and write on it fails.
    void Unplug(const std::shared_ptr<boardemu::BoardEmulator>& board);

    std::vector<device::hid::HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<device::hid::IHidDevice> Open(const std::string& path) override;

private:
    struct Entry {
        std::shared_ptr<boardemu::BoardEmulator> board;
        int onlyInterface;   // -1: both
        std::size_t number;  // names its paths
    };
    std::mutex mMutex;  // guards mEntries, mNextNumber and mPulled
    std::vector<Entry> mEntries;
    std::size_t mNextNumber = 0;
    std::set<const boardemu::BoardEmulator*> mPulled;  // unplugged here, to be plugged back
};

// A board of product 4102 with the given USB identity.
std::shared_ptr<boardemu::BoardEmulator> MakeBoard(
    std::u16string serial = u"00001A2B", std::uint16_t productId = 0x03EA,
    boardemu::BoardProduct eeprom = boardemu::BoardProduct::P4102);

}  // namespace devicetest
