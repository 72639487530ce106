/*
 * Wraps one board handle of the device access layer and closes it on destruction unless it is
 * borrowed. The product id is cached in an atomic, where 0 means not yet asked. The serial number
 * is fetched under a mutex, cut to 8 UTF-16 units and turned into printable ASCII.
 */
#include "device/IOWarrior.h"

namespace device {

namespace {

// The serial is device text: anything outside printable ASCII becomes '?'.
std::string ToText(const std::u16string& wide) {
    std::string text;
    for (char16_t c : wide) text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    return text;
}

}  // namespace

IOWarrior::IOWarrior(DeviceAccessLayer& layer, BoardHandle handle, bool borrowed)
    : mLayer(layer), mHandle(handle), mBorrowed(borrowed) {}

IOWarrior::~IOWarrior() {
    if (!mBorrowed && mHandle != 0) mLayer.DeviceClose(mHandle);
}

std::uint16_t IOWarrior::GetDeviceProductId() {
    std::uint16_t id = mProductId.load();
    if (id == 0) {
        id = mLayer.DeviceProductId(mHandle);
        mProductId.store(id);
    }
    return id;
}

std::string IOWarrior::GetSerialNumber(bool force) {
    std::lock_guard lock(mSerialLock);
    if (force || !mSerialFetched) {
        std::u16string serial = mLayer.DeviceSerialNumber(mHandle);
        // A forced refetch that comes back empty keeps the serial already held; only the first
        // fetch stores an empty one.
        if (!serial.empty() || !mSerialFetched) mSerial = serial.substr(0, 8);
        mSerialFetched = true;
    }
    return ToText(mSerial);
}

bool IOWarrior::DeviceIsKnown() const { return mLayer.DeviceIsKnown(mHandle); }

}  // namespace device
