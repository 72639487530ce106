#pragma once

#include "board-emulator/BoardEmulator.h"
#include "device/hid/HidApi.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devicetest {

// Stands in for hidapi's libusb back end: emulated boards appear as USB
// devices with paths "bus:address:interface", and writes must carry hidapi's
// leading report-id byte.
class FakeHidApi : public device::hid::IHidApi {
public:
    struct Entry {
        std::shared_ptr<boardemu::BoardEmulator> board;
        std::string busAddress;
        bool onlyFirstInterface = false;
        bool withDescriptors = false;  // else the library gives none, as hidapi before 0.14
        bool string0IsSerial = false;  // boards that answer string 0 with their serial
    };
    // What the test scripts and inspects; shared with the backend's copy.
    struct Bus {
        std::mutex lock;  // guards entries and the counters' consistency with them
        std::vector<Entry> entries;
        bool initFails = false;
        std::atomic<int> openDevices{0};
        std::atomic<int> writesWithoutPrefix{0};
        std::atomic<bool> initialised{false};
    };

    explicit FakeHidApi(std::shared_ptr<Bus> bus) : mBus(std::move(bus)) {}

    bool Init() override;
    void Exit() override;
    std::vector<device::hid::HidApiDeviceInfo> Enumerate() override;
    Device Open(const std::string& path) override;
    void Close(Device device) override;
    int ReadTimeout(Device device, std::uint8_t* buffer, std::size_t length, int milliseconds) override;
    int Write(Device device, const std::uint8_t* data, std::size_t length) override;
    bool SerialNumber(Device device, std::u16string& text) override;
    bool IndexedString(Device device, int index, std::u16string& text) override;
    bool ReportDescriptor(const device::hid::HidApiDeviceInfo& info, std::vector<std::uint8_t>& descriptor) override;

private:
    std::shared_ptr<Bus> mBus;
};

}  // namespace devicetest
