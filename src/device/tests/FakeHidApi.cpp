/*
 * Plays a hidapi-style library over a shared Bus that the test fills and inspects. Enumerate and
 * Open derive the path "busAddress:0N" for interface N of each entry. Open allocates a FakeDevice
 * behind the opaque Device handle, and Close deletes it, with openDevices counting the handles
 * still out. ReadTimeout passes straight to the board. Write insists on a leading report-id byte
 * of zero and strips it. ReportDescriptor answers from the entry's flags, not from an open handle.
 */
#include "FakeHidApi.h"

#include <chrono>

namespace devicetest {

namespace {

// The entry's fields are copied when the handle opens, so later edits to the Bus entry do not
// reach handles already open.
struct FakeDevice {
    std::shared_ptr<boardemu::BoardEmulator> board;
    int interfaceIndex;
    bool string0IsSerial;
};

// Valid only for handles returned by Open and not yet closed.
FakeDevice& AsFake(device::hid::IHidApi::Device device) { return *static_cast<FakeDevice*>(device); }

}  // namespace

bool FakeHidApi::Init() {
    // A scripted failure leaves initialised untouched.
    if (mBus->initFails) return false;
    mBus->initialised = true;
    return true;
}

void FakeHidApi::Exit() { mBus->initialised = false; }

std::vector<device::hid::HidApiDeviceInfo> FakeHidApi::Enumerate() {
    std::lock_guard lock(mBus->lock);
    std::vector<device::hid::HidApiDeviceInfo> result;
    for (const auto& entry : mBus->entries) {
        for (int iface : {0, 1}) {
            // onlyFirstInterface hides interface 1 from the listing.
            if (iface == 1 && entry.onlyFirstInterface) continue;
            device::hid::HidApiDeviceInfo info;
            // Example: busAddress "1:4" and interface 1 give "1:4:01".
            info.path = entry.busAddress + ":0" + std::to_string(iface);
            info.vendorId = entry.board->Identity().vendorId;
            info.productId = entry.board->Identity().productId;
            info.release = entry.board->Identity().version;
            // A library that gives descriptors need not know the interface
            // number: then only the descriptor can tell the interfaces apart.
            info.interfaceNumber = entry.withDescriptors ? -1 : iface;
            // The HID library's own info type is filled field by field and copied into the result.
            result.push_back(info);
        }
    }
    return result;
}

device::hid::IHidApi::Device FakeHidApi::Open(const std::string& path) {
    std::lock_guard lock(mBus->lock);
    for (const auto& entry : mBus->entries) {
        for (int iface : {0, 1}) {
            if (path != entry.busAddress + ":0" + std::to_string(iface)) continue;
            // The counter moves only when a handle is actually handed out.
            ++mBus->openDevices;
            return new FakeDevice{entry.board, iface, entry.string0IsSerial};
        }
    }
    return nullptr;
}

void FakeHidApi::Close(Device device) {
    // Keeps openDevices in step with Open, so a test can check that every handle was closed.
    --mBus->openDevices;
    delete static_cast<FakeDevice*>(device);
}

int FakeHidApi::ReadTimeout(Device device, std::uint8_t* buffer, std::size_t length, int milliseconds) {
    FakeDevice& fake = AsFake(device);
    // No cancel flag is passed, unlike the emulated backend's device.
    return fake.board->HostRead(fake.interfaceIndex, buffer, length, std::chrono::milliseconds(milliseconds));
}

int FakeHidApi::Write(Device device, const std::uint8_t* data, std::size_t length) {
    FakeDevice& fake = AsFake(device);
    // An empty write, or one whose first byte is not zero, is counted and refused without reaching
    // the board.
    if (length < 1 || data[0] != 0x00) {
        ++mBus->writesWithoutPrefix;
        return -1;
    }
    const int written = fake.board->HostWrite(fake.interfaceIndex, data + 1, length - 1);
    // The stripped byte is counted back. Example: 6 bytes with the prefix reach the board as 5; if
    // the board takes 5, the call returns 6. Any negative result becomes -1.
    return written < 0 ? -1 : written + 1;
}

bool FakeHidApi::SerialNumber(Device device, std::u16string& text) {
    text = AsFake(device).board->Identity().serial;
    return true;
}

bool FakeHidApi::IndexedString(Device device, int index, std::u16string& text) {
    if (index != 0) return false;
    // The entry flag, copied at open time, decides whether string 0 is the serial or the language
    // list.
    if (AsFake(device).string0IsSerial) {
        text = AsFake(device).board->Identity().serial;
    } else {
        text.assign(1, char16_t{0x0409});
    }
    return true;
}

bool FakeHidApi::ReportDescriptor(const device::hid::HidApiDeviceInfo& info, std::vector<std::uint8_t>& descriptor) {
    std::lock_guard lock(mBus->lock);
    for (const auto& entry : mBus->entries) {
        // The prefix ends with the colon, so entry "1:4" does not match path "1:40:00". Entries
        // without descriptors are skipped, and if nothing matches the call fails.
        if (info.path.rfind(entry.busAddress + ":", 0) != 0 || !entry.withDescriptors) continue;
        // Vendor page, one collection, input and output reports of 4 or 7
        // bytes: interface 0 then carries 5-byte reports with the id byte.
        const std::uint8_t bytes = info.path.back() == '0' ? 4 : 7;
        descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                      0x95, bytes, 0x09, 0x01, 0x81, 0x02, 0x95, bytes, 0x09, 0x01, 0x91, 0x02, 0xC0};
        return true;
    }
    return false;
}

}  // namespace devicetest
