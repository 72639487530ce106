// Real boards' road: the hidapi backend with the installed hidapi-libusb and
// libusb, against boards emulated at the usbdevfs interface by umockdev and
// answered by the board firmware model.
#include "UsbBoardTestbed.h"

#include "EmulatedHidBackend.h"
#include "TestSupport.h"
#include "device/ControllerChangeDetector.h"
#include "device/KestrovaControllers.h"
#include "device/hid/HidApiBackend.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using devicetest::UsbBoardOptions;
using devicetest::UsbBoardTestbed;

[[maybe_unused]] bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::shared_ptr<boardemu::BoardEmulator> Board(std::u16string serial, std::uint16_t productId = 0x03EA,
                                               boardemu::BoardProduct eeprom = boardemu::BoardProduct::P4102) {
    return devicetest::MakeBoard(std::move(serial), productId, eeprom);
}

// Switch calls as the tracker receives them: (serial, switch, state).
class SwitchLog {
public:
    device::SwitchCallback Callback() {
        return [this](const char* serial, int number, int state, void*) {
            std::lock_guard lock(mLock);
            if (number != 0) mCalls.emplace_back(serial, number, state);
            mChanged.notify_all();
            return 1;
        };
    }
    bool WaitFor(const std::string& serial, int number, int state, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, limit, [&] {
            for (const auto& call : mCalls) {
                if (call == std::make_tuple(serial, number, state)) return true;
            }
            return false;
        });
    }

private:
    std::mutex mLock;  // guards mCalls
    std::condition_variable mChanged;
    std::vector<std::tuple<std::string, int, int>> mCalls;
};

// Arrivals and removals the change detector reported.
class ChangeLog {
public:
    device::ChangeCallback Callback() {
        return [this](std::uint32_t event, void*) {
            std::lock_guard lock(mLock);
            ++mCounts[event];
            mChanged.notify_all();
            return 0;
        };
    }
    int Count(std::uint32_t event) {
        std::lock_guard lock(mLock);
        return mCounts[event];
    }
    bool WaitFor(std::uint32_t event, int count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, limit, [&] { return mCounts[event] >= count; });
    }

private:
    std::mutex mLock;  // guards mCounts
    std::condition_variable mChanged;
    std::map<std::uint32_t, int> mCounts;
};

class RealUsbRoad : public ::testing::Test {
protected:
    void SetUp() override {
        testbed = std::make_unique<UsbBoardTestbed>();
        const std::string why = testbed->Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override {
        controllers.reset();
        testbed.reset();
    }

    // The program's controller set over the real-board backend only.
    void MakeControllers() {
        controllers = std::make_unique<device::CKestrovaControllers>(
            std::make_unique<device::hid::HidApiBackend>(device::hid::MakeLibHidApi()));
    }
    device::CKestrovaController& Controller(const std::string& key) {
        return *controllers->Controllers().at(key);
    }

    testsupport::IsolatedFolders folders;
    std::unique_ptr<UsbBoardTestbed> testbed;
    std::unique_ptr<device::CKestrovaControllers> controllers;
};

TEST_F(RealUsbRoad, OpenAllFindsTheBoardWithItsKeyAndProduct) {
    testbed->Plug(Board(u"00001A2B"), 1);
    MakeControllers();
    ASSERT_TRUE(controllers->OpenAll());
    ASSERT_EQ(controllers->Count(), 1);
    EXPECT_EQ(controllers->KeyOf(0), "03EA-00001A2B");
    auto found = controllers->FindByBoardProduct(0x41, 0x02);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, "00001A2B");
    EXPECT_EQ(found.begin()->second->GetBoardInfo().szProduct, "4102");
    EXPECT_TRUE(testbed->UnhandledRequests().empty());
}

}  // namespace
