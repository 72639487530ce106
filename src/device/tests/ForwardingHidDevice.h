#pragma once

#include "device/hid/HidBackend.h"

#include <memory>
#include <utility>

namespace devicetest {

// Passes every call on to another device; tests derive from it to change
// one call of a real transport.
class ForwardingHidDevice : public device::hid::IHidDevice {
public:
    explicit ForwardingHidDevice(std::unique_ptr<device::hid::IHidDevice> inner) : mInner(std::move(inner)) {}
    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return mInner->Read(buffer, length, timeoutMs);
    }
    int Write(const std::uint8_t* report, std::size_t length) override { return mInner->Write(report, length); }
    void CancelRead() override { mInner->CancelRead(); }
    bool SerialNumber(std::u16string& serial) override { return mInner->SerialNumber(serial); }
    bool IndexedString(int index, std::u16string& text) override { return mInner->IndexedString(index, text); }

private:
    std::unique_ptr<device::hid::IHidDevice> mInner;
};

}  // namespace devicetest
