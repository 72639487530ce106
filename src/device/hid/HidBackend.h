#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace device::hid {

// One HID interface as enumeration finds it.
struct HidInterfaceInfo {
    std::string path;      // what Open takes; unique per interface
    std::string parentId;  // the same for the interfaces of one physical board
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
    std::uint16_t inputReportLength = 0;   // bytes of one input report, report id included
    std::uint16_t outputReportLength = 0;  // bytes of one output report, report id included
};

// One opened HID interface. Read may run on one thread while Write runs on
// another; CancelRead may be called from any thread.
class IHidDevice {
public:
    virtual ~IHidDevice() = default;

    // Reads one input report (report id in byte 0). Returns its length, 0
    // when none arrived within `timeoutMs` (negative: no limit) or the read was
    // cancelled, -1 when the device failed.
    virtual int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs) = 0;
    // Writes one output report (report id in byte 0). Returns the bytes
    // written, -1 on failure.
    virtual int Write(const std::uint8_t* report, std::size_t length) = 0;
    // Ends a blocked Read early. Backends that cannot do this leave the read
    // to run out its time-out.
    virtual void CancelRead() {}

    // The USB serial-number string and the string with the given index
    // (index 0 is the language list); false when the device has none.
    virtual bool SerialNumber(std::u16string& serial) = 0;
    virtual bool IndexedString(int index, std::u16string& text) = 0;
};

// A source of HID devices: real boards, virtual boards, or an emulator.
class IHidBackend {
public:
    virtual ~IHidBackend() = default;

    virtual std::vector<HidInterfaceInfo> Enumerate() = 0;
    // Opens an enumerated interface; null when it cannot be opened.
    virtual std::unique_ptr<IHidDevice> Open(const std::string& path) = 0;
};

}  // namespace device::hid
