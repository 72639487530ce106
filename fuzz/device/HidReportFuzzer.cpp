// Feeds arbitrary input reports to a board controller through the device
// access layer, as a board (or a hostile device) would send them: switch
// frames, I2C replies and pin-state replies, mixed with reports of every other
// class. The input is a list of steps: an operation byte, a report count and
// that many 8-byte reports, which the board sends before the operation reads.
// A reply the operation waits for follows the fuzzed reports, so every step
// ends; whatever came first must be routed, queued or decoded without a crash,
// and decoded values must stay in their ranges.
#include "device/DeviceAccessLayer.h"
#include "device/KestrovaController.h"
#include "device/ReportClass.h"
#include "device/SwitchFrame.h"
#include "device/hid/HidBackend.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Report = std::array<std::uint8_t, 8>;

// The reports interface 1 will send, shared by the device and the harness.
struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Report> reports;
    bool readerIdle = false;  // the reader waits on an empty script: all sent reports reached the ring
    bool cancelled = false;
};

class ScriptedDevice : public device::hid::IHidDevice {
public:
    ScriptedDevice(std::shared_ptr<Script> script, std::size_t reportLength)
        : mScript(std::move(script)), mLength(reportLength) {}

    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        std::unique_lock lock(mScript->mutex);
        auto ready = [this] { return !mScript->reports.empty() || mScript->cancelled; };
        if (!ready()) {
            mScript->readerIdle = true;
            mScript->changed.notify_all();
            mScript->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 1000 : timeoutMs), ready);
            mScript->readerIdle = false;
        }
        if (mScript->cancelled || mScript->reports.empty()) return 0;
        const Report report = mScript->reports.front();
        mScript->reports.pop_front();
        const std::size_t count = std::min({length, mLength, report.size()});
        std::memcpy(buffer, report.data(), count);
        return static_cast<int>(count);
    }
    int Write(const std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
    void CancelRead() override {
        std::lock_guard lock(mScript->mutex);
        mScript->cancelled = true;
        mScript->changed.notify_all();
    }
    bool SerialNumber(std::u16string& serial) override {
        serial = u"0A1B2C3D";
        return true;
    }
    bool IndexedString(int index, std::u16string& text) override {
        if (index != 0) return false;
        text.assign(1, char16_t{0x0409});
        return true;
    }

private:
    std::shared_ptr<Script> mScript;
    std::size_t mLength;
};

// One board of two interfaces; interface 0 sends nothing.
class ScriptedBackend : public device::hid::IHidBackend {
public:
    std::vector<device::hid::HidInterfaceInfo> Enumerate() override {
        std::vector<device::hid::HidInterfaceInfo> result;
        for (int iface : {0, 1}) {
            device::hid::HidInterfaceInfo info;
            info.path = "fuzz:" + std::to_string(iface);
            info.parentId = "fuzz";
            info.vendorId = 0x07C0;
            info.productId = 0x03EA;
            info.inputReportLength = static_cast<std::uint16_t>(iface == 0 ? 5 : 8);
            info.outputReportLength = info.inputReportLength;
            result.push_back(info);
        }
        return result;
    }
    std::unique_ptr<device::hid::IHidDevice> Open(const std::string& path) override {
        const bool special = path == "fuzz:1";
        return std::make_unique<ScriptedDevice>(special ? script : std::make_shared<Script>(), special ? 8 : 5);
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
};

void Send(Script& script, const Report& report) {
    std::lock_guard lock(script.mutex);
    script.reports.push_back(report);
    script.changed.notify_all();
}

// Waits until every scripted report has gone to the layer's ring.
void WaitSent(Script& script) {
    std::unique_lock lock(script.mutex);
    script.changed.wait(lock, [&] { return (script.reports.empty() && script.readerIdle) || script.cancelled; });
}

void ReadSwitches(device::DeviceAccessLayer& layer, device::BoardHandle handle, device::CKestrovaController& controller,
                  Script& script) {
    WaitSent(script);
    layer.DeviceSetReadTimeout(handle, 0);
    device::SwitchFrame frame;
    Report report{};
    // Everything sent is in the ring: a time-out of 0 ends the reads once it is empty.
    while (controller.ReadWithQueue(device::kReportClassSwitches, 1, report.data(), report.size()) == 8) {
        if (device::ReportClassOf(report[0]) != device::kReportClassSwitches) __builtin_trap();
        if (!frame.Apply(report.data())) continue;
        for (int word = 0; word < 8; ++word) {
            for (int bit = 0; bit < 8; ++bit) {
                for (bool high : {false, true}) {
                    const int number = device::SwitchFrame::SwitchNumber(word, bit, high);
                    if (number < 1 || number > 128) __builtin_trap();
                }
            }
        }
    }
}

// One board for the whole run, as a program keeps it: opening it per input
// would cost more than the input.
struct Board {
    ScriptedBackend backend;
    device::DeviceAccessLayer layer{backend};
    device::BoardHandle handle = layer.DeviceOpenAll();
    std::unique_ptr<device::CKestrovaController> controller;
};
Board* gBoard = nullptr;

// Leaves nothing of one input for the next: every report sent is read, and
// what the controller kept for later is dropped.
void Drain(Board& board) {
    Script& script = *board.backend.script;
    WaitSent(script);
    board.layer.DeviceSetReadTimeout(board.handle, 0);
    Report report{};
    while (board.controller->ReadWithQueue(device::kReportClassSwitches, 1, report.data(), report.size()) == 8) {
    }
    for (int reportClass = 1; reportClass <= device::kReportClassCount; ++reportClass) {
        while (board.controller->QueuedReportCount(reportClass) > 0) {
            board.controller->ReadWithQueue(reportClass, 1, report.data(), report.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Named objects (the I2C mutex, the board record) go to a folder of our own.
    char folder[] = "/tmp/kestrova-hid-fuzz-XXXXXX";
    if (!::mkdtemp(folder)) __builtin_trap();
    ::setenv("KESTROVA_RUNTIME_DIR", folder, 1);
    gBoard = new Board();
    if (gBoard->handle == 0) __builtin_trap();
    gBoard->controller = std::make_unique<device::CKestrovaController>(gBoard->layer, gBoard->handle);
    if (!gBoard->controller->EnableIic(true)) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    device::DeviceAccessLayer& layer = gBoard->layer;
    const device::BoardHandle handle = gBoard->handle;
    device::CKestrovaController& controller = *gBoard->controller;
    Script& script = *gBoard->backend.script;

    std::size_t pos = 0;
    while (size - pos >= 2) {
        const std::uint8_t operation = data[pos] % 3;
        const std::size_t count = std::min<std::size_t>(data[pos + 1] % 17, (size - pos - 2) / 8);
        pos += 2;
        for (std::size_t i = 0; i < count; ++i, pos += 8) {
            Report report{};
            std::memcpy(report.data(), data + pos, 8);
            Send(script, report);
        }
        // A reply waited for is a wake-up, not a poll: the reader thread needs the processor.
        layer.DeviceSetReadTimeout(handle, 10);
        switch (operation) {
        case 0:
            ReadSwitches(layer, handle, controller, script);
            break;
        case 1: {
            Send(script, Report{0xFF, 0x00, 0xFF, 0x00, 0xFF});  // the reply the read waits for
            std::uint8_t pins[4] = {};
            (void)controller.ReadPinState(&pins[0], &pins[1], &pins[2], &pins[3]);
            break;
        }
        case 2: {
            Send(script, Report{0x02, 0x00});  // the replies to the select and the read
            Send(script, Report{0x03, 0x04, 0x11, 0x22, 0x33, 0x44});
            std::uint8_t bytes[4] = {};
            (void)controller.ReadEeprom(1, 0x10, &bytes[0], &bytes[1], &bytes[2], &bytes[3]);
            break;
        }
        }
    }
    Drain(*gBoard);
    return 0;
}
