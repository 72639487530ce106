/*
 * Tests how board arrival and removal are detected. It first checks which HID paths and USB event
 * strings belong to a board. It then runs a ControllerChangeDetector on a boards folder while
 * VirtualBoards are plugged and pulled. EventLog collects the event codes from the detector's
 * callback under a mutex and wakes waiters through a condition variable, so the test thread can
 * wait until enough events have arrived. 0x8000 marks an arrival and 0x8004 a removal.
 */
#include "board-emulator/VirtualBoard.h"
#include "device/ControllerChangeDetector.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The events a detector delivered, in order.
class EventLog {
public:
    // Each append happens under mLock and wakes WaitFor, because the detector's thread delivers
    // the events; the callback always returns 0.
    device::ChangeCallback Callback() {
        return [this](std::uint32_t event, void*) {
            std::lock_guard lock(mLock);
            mEvents.push_back(event);
            mChanged.notify_all();
            return 0;
        };
    }
    // All events once there are at least `count`, or what came in time.
    std::vector<std::uint32_t> WaitFor(std::size_t count, std::chrono::milliseconds limit = 10s) {
        // Returns a copy even when the time runs out, so a short vector fails the caller's size
        // check instead of hanging the test.
        std::unique_lock lock(mLock);
        mChanged.wait_for(lock, limit, [&] { return mEvents.size() >= count; });
        return mEvents;
    }

private:
    std::mutex mLock;  // guards mEvents
    std::condition_variable mChanged;
    std::vector<std::uint32_t> mEvents;
};

TEST(BoardPathTest, ReadsVendorProductAndInterfaceFromThePath) {
    struct Case {
        const char* path;
        int interfaceIndex;
        bool belongs;
    };
    // The cases show that matching ignores letter case, that the mi_ number must equal
    // interfaceIndex, and that ids which are not hex numbers are rejected.
    const Case cases[] = {
        {"\\\\?\\hid#vid_07c0&pid_1583&mi_01#7&1a2b&0&0000#{4d1e55b2}", 1, true},
        {"\\\\?\\hid#vid_07c0&pid_1583&mi_01#7&1a2b&0&0000#{4d1e55b2}", 0, false},
        {"\\\\?\\HID#VID_07C0&PID_1583&MI_00#7&1a2b&0&0000#{4d1e55b2}", 0, true},
        {"\\\\?\\HID#VID_07C0&PID_1583&MI_00#7&1a2b&0&0000#{4d1e55b2}", 1, false},
        {"\\\\?\\hid#vid_1fd1&pid_03e8&mi_01#x", 1, true},
        {"\\\\?\\hid#vid_046d&pid_1583&mi_01#x", 1, false},  // another vendor
        {"\\\\?\\hid#vid_07c0&pid_1500&mi_01#x", 1, false},  // another product
        {"\\\\?\\hid#vid_07c0&pid_03ea#x", 1, false},        // no interface number
        {"\\\\?\\hid#vid_07c0&pid_zz&mi_01#x", 1, false},    // not a number
        {"", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device::PathBelongsToBoardInterface(c.path, c.interfaceIndex), c.belongs)
            << c.path << " interface " << c.interfaceIndex;
    }
}

TEST(UsbDeviceEventTest, OnlyBoardsComingAndGoingCount) {
    struct Case {
        const char* action;
        const char* product;
        std::uint32_t event;
    };
    // Only add and remove map to an event. The product text is vendor/product/release in hex, in
    // either case, with leading zeros optional, and a null action or product gives 0.
    const Case cases[] = {
        {"add", "7c0/3ea/1020", 0x8000},
        {"remove", "7c0/3ea/1020", 0x8004},
        {"add", "1fd1/1583/100", 0x8000},
        {"remove", "1FD1/3E8/1", 0x8004},
        {"bind", "7c0/3ea/1020", 0},
        {"change", "7c0/3ea/1020", 0},
        {"add", "46d/c52b/1211", 0},     // another vendor's device
        {"add", "7c0/1500/100", 0},      // another product of the vendor
        {"add", "7c0/3ea", 0},           // no release part
        {"add", "107c0/3ea/1", 0},       // too long to be an id
        {"add", "7c0/xyz/1", 0},
        {"add", "", 0},
        {"add", nullptr, 0},
        {nullptr, "7c0/3ea/1020", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device::UsbDeviceEvent(c.action, c.product), c.event)
            << (c.action ? c.action : "(none)") << " " << (c.product ? c.product : "(none)");
    }
}

class ChangeDetectorTest : public ::testing::Test {
protected:
    testsupport::IsolatedFolders folders;
    // Derived from folders, which is declared above it and so is built first.
    std::filesystem::path boards = folders.Runtime() / "boards";
    EventLog log;  // outlives the detector, whose thread writes to it
    // Declared last, so it is destroyed before log and folders, because members are destroyed in
    // reverse order.
    device::ControllerChangeDetector detector{{false, boards}};

    std::unique_ptr<boardemu::VirtualBoard> MakeBoard(const char16_t* serial) {
        boardemu::BoardIdentity identity;
        identity.serial = serial;
        return std::make_unique<boardemu::VirtualBoard>(boards, identity,
                                                        boardemu::PresetEeprom(boardemu::BoardProduct::P4102));
    }
};

TEST_F(ChangeDetectorTest, EachBoardGivesOneArrivalAndOneRemoval) {
    ASSERT_TRUE(detector.Start(log.Callback(), nullptr));
    auto first = MakeBoard(u"AB12");
    auto second = MakeBoard(u"CD34");
    std::string error;
    ASSERT_TRUE(first->Plug(error)) << error;
    // Waiting after each step fixes the order, so the log must read two arrivals followed by two
    // removals.
    ASSERT_EQ(log.WaitFor(1).size(), 1u);
    ASSERT_TRUE(second->Plug(error)) << error;
    ASSERT_EQ(log.WaitFor(2).size(), 2u);
    first->Unplug();
    ASSERT_EQ(log.WaitFor(3).size(), 3u);
    second->Unplug();
    EXPECT_EQ(log.WaitFor(4), (std::vector<std::uint32_t>{0x8000, 0x8000, 0x8004, 0x8004}));
}

TEST_F(ChangeDetectorTest, StopEndsTheThreadAndIsHarmlessTwice) {
    // Stop before any Start must do nothing.
    detector.Stop();  // nothing runs yet
    ASSERT_TRUE(detector.Start(log.Callback(), nullptr));
    EXPECT_FALSE(detector.Start(log.Callback(), nullptr)) << "one thread at a time";
    detector.Stop();
    EXPECT_FALSE(detector.IsRunning());
    detector.Stop();
    auto board = MakeBoard(u"AB12");
    std::string error;
    ASSERT_TRUE(board->Plug(error)) << error;
    // This plug and unplug happen while the detector is stopped and must not reach the log.
    board->Unplug();
    // Started again, it sees only what happens from now on.
    ASSERT_TRUE(detector.Start(log.Callback(), nullptr));
    ASSERT_TRUE(board->Plug(error)) << error;
    // Exactly one arrival, so nothing from the stopped period was held back and delivered later.
    EXPECT_EQ(log.WaitFor(1), (std::vector<std::uint32_t>{0x8000}));
}

TEST(ChangeDetector, WithNothingToWatchDoesNotStart) {
    // With false and an empty folder path there is nothing to watch, so Start fails and no thread
    // runs.
    device::ControllerChangeDetector detector{{false, {}}};
    EXPECT_FALSE(detector.Start([](std::uint32_t, void*) { return 0; }, nullptr));
    EXPECT_FALSE(detector.IsRunning());
}

}  // namespace
