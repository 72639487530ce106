#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace device::hid {

// One entry of hidapi's device list, as far as we use it.
struct HidApiDeviceInfo {
    std::string path;  // "bus:address:interface" with the libusb back end
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t release = 0;
    int interfaceNumber = -1;
};

// The hidapi calls the real-board backend makes, behind a seam so that tests
// can stand in for the library and its devices.
class IHidApi {
public:
    using Device = void*;  // an opened device; null names none

    virtual ~IHidApi() = default;

    // hid_init: false when the library cannot run (no USB access at all).
    virtual bool Init() = 0;
    virtual void Exit() = 0;
    virtual std::vector<HidApiDeviceInfo> Enumerate() = 0;
    virtual Device Open(const std::string& path) = 0;
    virtual void Close(Device device) = 0;
    // hid_read_timeout: bytes read, 0 on time-out, -1 on failure.
    virtual int ReadTimeout(Device device, std::uint8_t* buffer, std::size_t length, int milliseconds) = 0;
    // hid_write: bytes written including the report-id byte, -1 on failure.
    virtual int Write(Device device, const std::uint8_t* data, std::size_t length) = 0;
    virtual bool SerialNumber(Device device, std::u16string& text) = 0;
    virtual bool IndexedString(Device device, int index, std::u16string& text) = 0;
    // The interface's HID report descriptor; false when the library cannot
    // give it (hidapi before 0.14).
    virtual bool ReportDescriptor(const HidApiDeviceInfo& info, std::vector<std::uint8_t>& descriptor) = 0;
};

// The calls of the installed hidapi-libusb.
std::unique_ptr<IHidApi> MakeLibHidApi();

}  // namespace device::hid
