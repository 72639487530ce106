#pragma once

#include "device/DeviceAccessLayer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace device {

// The binding of one board to the device access layer.
class IOWarrior {
public:
    // `borrowed`: the handle belongs to the layer's table and is never closed here.
    IOWarrior(DeviceAccessLayer& layer, BoardHandle handle, bool borrowed = true);
    virtual ~IOWarrior();
    IOWarrior(const IOWarrior&) = delete;
    IOWarrior& operator=(const IOWarrior&) = delete;

    BoardHandle Handle() const { return mHandle; }
    DeviceAccessLayer& Layer() const { return mLayer; }
    // USB product id, asked once and then cached.
    std::uint16_t GetDeviceProductId();
    // The serial number as text (at most 8 characters), fetched on first use
    // or when forced.
    std::string GetSerialNumber(bool force = false);
    // Whether the board is still in the layer's list.
    bool DeviceIsKnown() const;

protected:
    DeviceAccessLayer& mLayer;
    const BoardHandle mHandle;

private:
    const bool mBorrowed;
    std::atomic<std::uint16_t> mProductId{0};
    std::mutex mSerialLock;  // guards mSerial and mSerialFetched
    std::u16string mSerial;
    bool mSerialFetched = false;
};

}  // namespace device
