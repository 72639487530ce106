#pragma once

#include "device/hid/HidApi.h"
#include "device/hid/HidBackend.h"

#include <memory>
#include <mutex>

namespace device::hid {

// Real boards through hidapi. The two interfaces of a board share the path
// up to its last ':' (bus and address); the interface with 5-byte output
// reports is interface 0. A machine where hidapi cannot start, or finds
// nothing, simply has no real boards.
class HidApiBackend : public IHidBackend {
public:
    explicit HidApiBackend(std::unique_ptr<IHidApi> api);
    ~HidApiBackend() override;
    HidApiBackend(const HidApiBackend&) = delete;
    HidApiBackend& operator=(const HidApiBackend&) = delete;

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<IHidDevice> Open(const std::string& path) override;

    // The board a path belongs to: the path up to its last ':'.
    static std::string ParentOf(const std::string& path);
    // The bytes of the longest output report a report descriptor declares,
    // counting the report-id byte as the boards' reports do; 0 when it
    // declares none or cannot be read.
    static std::uint16_t OutputReportLength(const std::vector<std::uint8_t>& descriptor);

private:
    bool EnsureInit();

    std::unique_ptr<IHidApi> mApi;
    std::mutex mInitLock;  // guards mInitTried and mInitialised
    bool mInitTried = false;
    bool mInitialised = false;
};

}  // namespace device::hid
