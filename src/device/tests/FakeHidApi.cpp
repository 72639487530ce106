#include "FakeHidApi.h"

#include <chrono>

namespace devicetest {

namespace {

struct FakeDevice {
    std::shared_ptr<boardemu::BoardEmulator> board;
    int interfaceIndex;
};

FakeDevice& AsFake(device::hid::IHidApi::Device device) { return *static_cast<FakeDevice*>(device); }

}  // namespace

bool FakeHidApi::Init() {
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
            if (iface == 1 && entry.onlyFirstInterface) continue;
            device::hid::HidApiDeviceInfo info;
            info.path = entry.busAddress + ":0" + std::to_string(iface);
            info.vendorId = entry.board->Identity().vendorId;
            info.productId = entry.board->Identity().productId;
            info.release = entry.board->Identity().version;
            info.interfaceNumber = iface;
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
            ++mBus->openDevices;
            return new FakeDevice{entry.board, iface};
        }
    }
    return nullptr;
}

void FakeHidApi::Close(Device device) {
    --mBus->openDevices;
    delete static_cast<FakeDevice*>(device);
}

int FakeHidApi::ReadTimeout(Device device, std::uint8_t* buffer, std::size_t length, int milliseconds) {
    FakeDevice& fake = AsFake(device);
    return fake.board->HostRead(fake.interfaceIndex, buffer, length, std::chrono::milliseconds(milliseconds));
}

int FakeHidApi::Write(Device device, const std::uint8_t* data, std::size_t length) {
    FakeDevice& fake = AsFake(device);
    if (length < 1 || data[0] != 0x00) {
        ++mBus->writesWithoutPrefix;
        return -1;
    }
    const int written = fake.board->HostWrite(fake.interfaceIndex, data + 1, length - 1);
    return written < 0 ? -1 : written + 1;
}

bool FakeHidApi::SerialNumber(Device device, std::u16string& text) {
    text = AsFake(device).board->Identity().serial;
    return true;
}

bool FakeHidApi::IndexedString(Device, int index, std::u16string& text) {
    if (index != 0) return false;
    text.assign(1, char16_t{0x0409});
    return true;
}

std::uint16_t FakeHidApi::OutputReportLength(const device::hid::HidApiDeviceInfo&) { return 0; }

}  // namespace devicetest
