// Real boards' road: the hidapi backend with the installed hidapi-libusb and
// libusb, against boards emulated at the usbdevfs interface by umockdev and
// answered by the board firmware model.
#include "UsbBoardTestbed.h"

#include "EmulatedHidBackend.h"
#include "TestSupport.h"
#include "device/ControllerChangeDetector.h"
#include "device/DeviceAccessLayer.h"
#include "device/KestrovaControllers.h"
#include "device/hid/HidApiBackend.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using devicetest::UsbBoardOptions;
using devicetest::UsbBoardTestbed;

// Polls every 2 ms and returns false once the limit has passed. The condition is always checked at
// least once, even with a zero limit.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Most tests use these defaults: product 0x03EA carrying the P4102 EEPROM preset.
std::shared_ptr<boardemu::BoardEmulator> Board(std::u16string serial, std::uint16_t productId = 0x03EA,
                                               boardemu::BoardProduct eeprom = boardemu::BoardProduct::P4102) {
    return devicetest::MakeBoard(std::move(serial), productId, eeprom);
}

// Switch calls as the tracker receives them: (serial, switch, state).
class SwitchLog {
public:
    // The lambda captures this, so the log must outlive every use of the callback. Calls for
    // switch 0 are not recorded, the callback always returns 1, and every waiter is woken after
    // each call.
    device::SwitchCallback Callback() {
        return [this](const char* serial, int number, int state, void*) {
            std::lock_guard lock(mLock);
            if (number != 0) mCalls.emplace_back(serial, number, state);
            mChanged.notify_all();
            return 1;
        };
    }
    // Searches the whole history and not only new calls, so a call logged before waiting still
    // counts. The tests therefore wait for each (serial, switch, state) triple only once.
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
    // Counts the calls per event code and always returns 0; like SwitchLog, it captures this.
    device::ChangeCallback Callback() {
        return [this](std::uint32_t event, void*) {
            std::lock_guard lock(mLock);
            ++mCounts[event];
            mChanged.notify_all();
            return 0;
        };
    }
    // operator[] inserts a zero entry for an event not yet seen, so an unseen event reads as 0.
    int Count(std::uint32_t event) {
        std::lock_guard lock(mLock);
        return mCounts[event];
    }
    // Counts are cumulative over the test, so a test waiting for its n-th arrival passes n.
    bool WaitFor(std::uint32_t event, int count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, limit, [&] { return mCounts[event] >= count; });
    }

private:
    std::mutex mLock;  // guards mCounts
    std::condition_variable mChanged;
    std::map<std::uint32_t, int> mCounts;
};

// Open descriptors and running threads of this process.
std::size_t Entries(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}
// Each open descriptor has one entry in /proc/self/fd and each thread one in /proc/self/task. The
// leak tests compare these counts before and after.
std::size_t OpenDescriptors() { return Entries("/proc/self/fd"); }
std::size_t Threads() { return Entries("/proc/self/task"); }

class RealUsbRoad : public ::testing::Test {
protected:
    // When Unavailable gives a non-empty reason, the test is skipped instead of failed.
    void SetUp() override {
        testbed = std::make_unique<UsbBoardTestbed>();
        const std::string why = testbed->Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    // The detector goes first because its thread writes into changes. The controllers close while
    // the testbed still emulates their boards.
    void TearDown() override {
        detector.reset();
        controllers.reset();
        testbed.reset();
    }

    // The program's controller set over the real-board backend only.
    void MakeControllers() {
        // Replacing controllers destroys any previous set, which closes its boards first.
        controllers = std::make_unique<device::CKestrovaControllers>(
            std::make_unique<device::hid::HidApiBackend>(device::hid::MakeLibHidApi()));
    }
    // Keys are the product ID in four upper-case hex digits, a dash, then the serial, e.g.
    // "03EA-00001A2B". at() throws when no controller has that key.
    device::CKestrovaController& Controller(const std::string& key) {
        return *controllers->Controllers().at(key);
    }
    // The change detector on udev only, as the program runs it for real boards.
    void StartDetector() {
        detector = std::make_unique<device::ControllerChangeDetector>(device::ControllerChangeDetector::Sources{true, {}});
        ASSERT_TRUE(detector->Start(changes.Callback(), nullptr));
    }

    testsupport::IsolatedFolders folders;
    std::unique_ptr<UsbBoardTestbed> testbed;
    ChangeLog changes;  // outlives the detector, whose thread writes to it
    // Declared after changes, so on destruction the detector goes before the log it writes to.
    std::unique_ptr<device::ControllerChangeDetector> detector;
    std::unique_ptr<device::CKestrovaControllers> controllers;
};

TEST_F(RealUsbRoad, OpenAllFindsTheBoardWithItsKeyAndProduct) {
    testbed->Plug(Board(u"00001A2B"), 1);
    // Product 0x1500 on port 2 is plugged only to show that it is not counted.
    testbed->Plug(Board(u"00005555", 0x1500), 2);  // the vendor's other products are no boards
    MakeControllers();
    ASSERT_TRUE(controllers->OpenAll());
    ASSERT_EQ(controllers->Count(), 1);
    EXPECT_EQ(controllers->KeyOf(0), "03EA-00001A2B");
    // The result maps each serial to its controller. The two bytes 0x41 and 0x02 match the P4102
    // EEPROM preset, and the product string is the same two bytes written as hex: "4102".
    auto found = controllers->FindByBoardProduct(0x41, 0x02);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, "00001A2B");
    EXPECT_EQ(found.begin()->second->GetBoardInfo().szProduct, "4102");
    // An empty list means the firmware model answered every USB request made while opening.
    EXPECT_TRUE(testbed->UnhandledRequests().empty());
}

TEST_F(RealUsbRoad, InterfacesAreGroupedByTheirPortAndToldApartByInterfaceNumber) {
    testbed->Plug(Board(u"00001A2B"), 3);
    device::hid::HidApiBackend backend(device::hid::MakeLibHidApi());
    auto interfaces = backend.Enumerate();
    ASSERT_EQ(interfaces.size(), 2u);
    std::map<std::string, device::hid::HidInterfaceInfo> byPath;
    // Keyed by path so the checks below do not depend on the order of enumeration.
    for (auto& info : interfaces) byPath[info.path] = info;
    // hidapi's libusb back end names an interface "bus-port:configuration.interface".
    ASSERT_EQ(byPath.count("1-3:1.0"), 1u);
    ASSERT_EQ(byPath.count("1-3:1.1"), 1u);
    for (const auto& [path, info] : byPath) {
        // parentId is the bus-port part the board's two interfaces share. The ports interface
        // (number 0) uses 5-byte reports and the special interface (number 1) uses 8-byte reports.
        EXPECT_EQ(info.parentId, "1-3") << path;
        EXPECT_EQ(info.vendorId, 0x07C0) << path;
        EXPECT_EQ(info.productId, 0x03EA) << path;
        EXPECT_EQ(info.version, 0x1020) << path;
    }
    EXPECT_EQ(byPath["1-3:1.0"].outputReportLength, 5);
    EXPECT_EQ(byPath["1-3:1.1"].outputReportLength, 8);
    EXPECT_EQ(byPath["1-3:1.0"].inputReportLength, 5);
    EXPECT_EQ(byPath["1-3:1.1"].inputReportLength, 8);
}

// The backend's side of what every HID backend promises the device access
// layer, here with the real libraries.
class RealUsbBackend : public RealUsbRoad {
protected:
    // The board goes on port 1, so its interfaces are "1-1:1.0" (ports) and "1-1:1.1" (special).
    // EXPECT rather than ASSERT still returns the board, so callers check the handles again.
    std::shared_ptr<boardemu::BoardEmulator> PlugAndOpen(const std::u16string& serial) {
        auto board = Board(serial);
        testbed->Plug(board, 1);
        ports = backend->Open("1-1:1.0");
        special = backend->Open("1-1:1.1");
        EXPECT_TRUE(ports && special);
        return board;
    }
    // Devices close before their backend, and the backend before the base TearDown destroys the
    // testbed.
    void TearDown() override {
        ports.reset();
        special.reset();
        backend.reset();  // libusb ends before the testbed
        RealUsbRoad::TearDown();
    }

    std::unique_ptr<device::hid::HidApiBackend> backend =
        std::make_unique<device::hid::HidApiBackend>(device::hid::MakeLibHidApi());
    std::unique_ptr<device::hid::IHidDevice> ports;
    std::unique_ptr<device::hid::IHidDevice> special;
};

TEST_F(RealUsbBackend, MovesWholeReportsBothWays) {
    auto board = PlugAndOpen(u"AB12");
    ASSERT_TRUE(ports && special);
    const std::uint8_t levels[5] = {0x00, 0xFE, 0xFF, 0x0F, 0x7F};
    EXPECT_EQ(ports->Write(levels, 5), 5);
    EXPECT_EQ(board->OutputReportCount(0), 1u) << "a write has reached the board when it returns";
    // The reply starts with the query byte 0xFF. Its bytes 1 to 4 equal bytes 1 to 4 of the levels
    // just written, so the board reports back the port levels it received.
    const std::uint8_t query[8] = {0xFF};
    EXPECT_EQ(special->Write(query, 8), 8);
    std::uint8_t reply[64] = {};
    // The read returns 8, the special interface's report length, even though the buffer holds 64.
    ASSERT_EQ(special->Read(reply, sizeof reply, 5000), 8);
    EXPECT_EQ(std::vector<std::uint8_t>(reply, reply + 5), (std::vector<std::uint8_t>{0xFF, 0xFE, 0xFF, 0x0F, 0x7F}));
}

TEST_F(RealUsbBackend, ReadWithNothingToReadTimesOut) {
    PlugAndOpen(u"AB12");
    ASSERT_TRUE(special);
    std::uint8_t buffer[64];
    const auto start = std::chrono::steady_clock::now();
    // An expired timeout gives 0, not -1. The 50 ms floor leaves slack below the 60 ms asked for.
    EXPECT_EQ(special->Read(buffer, sizeof buffer, 60), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST_F(RealUsbBackend, TellsSerialNumberAndLanguageList) {
    PlugAndOpen(u"00C0FFEE");
    ASSERT_TRUE(ports);
    std::u16string serial;
    std::u16string languages;
    ASSERT_TRUE(ports->SerialNumber(serial));
    EXPECT_EQ(serial, u"00C0FFEE");
    // Index 0 is the language list: here a single code unit.
    ASSERT_TRUE(ports->IndexedString(0, languages));
    EXPECT_EQ(languages, std::u16string(1, char16_t{0x0409}));
}

TEST_F(RealUsbBackend, LayerOffersOnlyCompleteBoards) {
    // The fourth option makes the port 1 board incomplete, so only "FULL" on port 2 is offered.
    testbed->Plug(Board(u"HALF"), 1, UsbBoardOptions{false, false, false, true});
    testbed->Plug(Board(u"FULL"), 2);
    device::DeviceAccessLayer layer{*backend};
    const device::BoardHandle handle = layer.DeviceOpenAll();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(layer.DeviceCount(), 1);
    EXPECT_EQ(layer.DeviceSerialNumber(handle), u"FULL");
    const std::uint8_t query[8] = {0xFF};
    // Interface index 1 is the 8-byte special interface; the query comes back with its first byte
    // 0xFF, as in MovesWholeReportsBothWays.
    EXPECT_EQ(layer.DeviceWrite(handle, 1, query, 8), 8);
    std::uint8_t reply[8] = {};
    layer.DeviceSetReadTimeout(handle, 5000);
    EXPECT_EQ(layer.DeviceRead(handle, 1, reply, 8), 8);
    EXPECT_EQ(reply[0], 0xFF);
    layer.DeviceCloseAll();
    // Counts handles on port 1 after closing; the layer must not have opened the incomplete board
    // at all.
    EXPECT_EQ(testbed->OpenHandles(1), 0) << "the incomplete board is not held open";
}

TEST_F(RealUsbRoad, SerialNumberFollowsTheString0Rule) {
    struct Case {
        const char* what;
        const char16_t* serial;
        bool string0IsSerial;
        const char* key;
    };
    const Case cases[] = {
        {"a board with a language list", u"00001A2B", false, "03EA-00001A2B"},
        {"a board that answers string 0 with its serial", u"00001A2B", true, "03EA-"},
        {"a board without a serial string", u"", false, "03EA-"},
    };
    // The key falls back to "03EA-" with an empty serial both when string 0 repeats the serial and
    // when there is no serial.
    for (const auto& c : cases) {
        // Each case uses its own testbed on port 1; the fixture's testbed stays empty.
        UsbBoardTestbed bed;
        bed.Plug(Board(c.serial), 1, UsbBoardOptions{c.string0IsSerial, false});
        MakeControllers();
        ASSERT_TRUE(controllers->OpenAll()) << c.what;
        EXPECT_EQ(controllers->KeyOf(0), c.key) << c.what;
        // Reset inside the loop, so the handles close before bed and its board are destroyed.
        controllers.reset();
    }
}

TEST_F(RealUsbRoad, SwitchPressedOnTheBoardReachesTheSwitchCallback) {
    auto board = Board(u"00001A2B");
    testbed->Plug(board, 1);
    MakeControllers();
    ASSERT_TRUE(controllers->OpenAll());
    auto& controller = Controller("03EA-00001A2B");
    SwitchLog log;
    // As the module tracker switches scanning on: 128 switches on this product.
    ASSERT_TRUE(controller.EnableSwitches(true, log.Callback(), nullptr, true));
    // Mode 2 is the 128-switch scan; the 03E8 board in TwoBoardsAtOnce reports 1.
    EXPECT_EQ(board->SwitchMode(), 2);
    // No switch is pressed yet, so state 0 for switch 1 can only come from the full first frame.
    ASSERT_TRUE(log.WaitFor("00001A2B", 1, 0)) << "the first frame reports every switch";
    // The first and last switch, plus switches on either side of 64.
    for (int number : {1, 64, 70, 128}) {
        board->SetSwitch(number, true);
        EXPECT_TRUE(log.WaitFor("00001A2B", number, 1)) << number;
        board->SetSwitch(number, false);
        EXPECT_TRUE(log.WaitFor("00001A2B", number, 0)) << number;
    }
    EXPECT_TRUE(controller.DisableSwitches());
    EXPECT_EQ(board->SwitchMode(), 0);
}

TEST_F(RealUsbRoad, KernelDriverIsDetachedWhileOpenAndGivenBackOnClose) {
    auto board = Board(u"00001A2B");
    // The third option binds a kernel driver to both interfaces before the controllers open them.
    testbed->Plug(board, 1, UsbBoardOptions{false, false, true});
    MakeControllers();
    ASSERT_TRUE(controllers->OpenAll());
    EXPECT_FALSE(testbed->DriverBound(1, 0));
    EXPECT_FALSE(testbed->DriverBound(1, 1));
    // LEDs work while the driver is detached, so the interfaces really belong to the controller.
    ASSERT_TRUE(Controller("03EA-00001A2B").EnableLeds(true));
    EXPECT_TRUE(board->LedMode());
    controllers->CloseAll();
    EXPECT_TRUE(testbed->DriverBound(1, 0));
    EXPECT_TRUE(testbed->DriverBound(1, 1));
    EXPECT_TRUE(testbed->UnhandledRequests().empty());
}

// libusb gives an interface to one handle at a time: a board another
// controller set holds open is not offered twice, and the holder goes on.
TEST_F(RealUsbRoad, BoardHeldOpenIsNotOfferedTwice) {
    auto board = Board(u"00001A2B");
    testbed->Plug(board, 1);
    MakeControllers();
    ASSERT_TRUE(controllers->OpenAll());
    // A second backend and controller set over the same board; its OpenAll fails and it holds no
    // controller.
    device::CKestrovaControllers second(std::make_unique<device::hid::HidApiBackend>(device::hid::MakeLibHidApi()));
    EXPECT_FALSE(second.OpenAll());
    EXPECT_EQ(second.Count(), 0);
    // The first set still drives the board after the second one's failed attempt.
    ASSERT_TRUE(Controller("03EA-00001A2B").EnableLeds(true));
    ASSERT_EQ(Controller("03EA-00001A2B").SetLed(1, true, false), 0);
    EXPECT_TRUE(board->LedOn(0, 0));
}

// Both ways hidapi sends output reports: SET_REPORT on the control endpoint
// when the interface has no interrupt OUT endpoint, else that endpoint.
class RealUsbWrites : public RealUsbRoad, public ::testing::WithParamInterface<bool> {};

TEST_P(RealUsbWrites, LedsAndPortsSetThroughTheControllerReachTheBoard) {
    auto board = Board(u"0000BEEF", 0x03E8);
    // The parameter picks the write road: true gives the interface an interrupt OUT endpoint,
    // false leaves only SET_REPORT.
    testbed->Plug(board, 2, UsbBoardOptions{false, GetParam()});
    MakeControllers();
    ASSERT_TRUE(controllers->OpenAll());
    auto& controller = Controller("03E8-0000BEEF");

    ASSERT_TRUE(controller.EnableLeds(true));
    EXPECT_TRUE(board->LedMode());
    // Cleared after EnableLeds, so only the report of the single SetLed call is compared.
    board->ClearOutputLog();
    ASSERT_EQ(controller.SetLed(9, true, false), 0);
    EXPECT_TRUE(board->LedOn(0, 1));
    // The report arrives whole, its first byte the report id: hidapi's own
    // leading byte did not reach the wire.
    const std::vector<std::vector<std::uint8_t>> expected{{0x15, 0, 0x02, 0, 0, 0, 0, 0}};
    // Reports logged on interface 1 are 8 bytes long, the special interface's length.
    EXPECT_EQ(board->OutputReports(1), expected);

    ASSERT_TRUE(controller.SetPortBit(2, 3, true));
    // 0xF7 is 0xFF with only bit 3 cleared.
    EXPECT_EQ(board->PortLevels()[2], 0xF7);
    std::uint8_t p2 = 0;
    // Null pointers skip the other ports; only port 2's level is read back.
    ASSERT_TRUE(controller.ReadPinState(nullptr, nullptr, &p2));
    EXPECT_EQ(p2, 0xF7);
    EXPECT_TRUE(testbed->UnhandledRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(WriteRoads, RealUsbWrites, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& road) {
                             // Gives each instance a readable name instead of a parameter index.
                             return road.param ? "InterruptOut" : "SetReport";
                         });

TEST_F(RealUsbRoad, RemovalMidReadFailsTheBlockedRead) {
    testbed->Plug(Board(u"00001A2B"), 1);
    device::hid::HidApiBackend backend(device::hid::MakeLibHidApi());
    auto device = backend.Open("1-1:1.1");
    ASSERT_NE(device, nullptr);
    auto read = std::async(std::launch::async, [&] {
        std::uint8_t buffer[64];
        // Runs on its own thread so the test can watch it block.
        return device->Read(buffer, sizeof buffer, -1);  // no time limit: only the removal can end it
    });
    // After 300 ms the read must still be blocked, proving the later end comes from the removal.
    EXPECT_EQ(read.wait_for(300ms), std::future_status::timeout) << "nothing to read yet";
    testbed->Unplug(1);
    ASSERT_EQ(read.wait_for(10s), std::future_status::ready) << "the read must not outlive the board";
    // Both the blocked read and a later write report -1 once the board is gone.
    EXPECT_EQ(read.get(), -1);
    std::uint8_t report[8] = {0x14, 1};
    EXPECT_EQ(device->Write(report, sizeof report), -1);
    device.reset();  // closing a vanished board returns
}

TEST_F(RealUsbRoad, RemovedBoardIsDroppedAndItsThreadsEnd) {
    StartDetector();
    auto board = Board(u"00001A2B");
    testbed->Plug(board, 1);
    // The detector starts before the board is plugged so that its arrival is seen.
    ASSERT_TRUE(changes.WaitFor(device::kDeviceArrival, 1));
    MakeControllers();
    ASSERT_TRUE(controllers->OpenAll());
    auto& controller = Controller("03EA-00001A2B");
    SwitchLog log;
    ASSERT_TRUE(controller.EnableSwitches(true, log.Callback(), nullptr, true));
    board->SetSwitch(3, true);
    ASSERT_TRUE(log.WaitFor("00001A2B", 3, 1));
    // hidapi's read thread per interface, the layer's two readers, the switch
    // read thread and its refresh watcher.
    constexpr std::size_t kBoardThreads = 6;
    // Taken while the board is open and its switch threads run, as the baseline for the drop
    // checked at the end.
    const std::size_t threadsOpen = Threads();

    // Pulled while the switch read thread waits for the next frame.
    testbed->Unplug(1);
    // Pulling the board and sending the remove event are separate steps; the detector reacts only
    // to the event.
    testbed->SendRemoveEvent(1);
    ASSERT_TRUE(changes.WaitFor(device::kDeviceRemoveComplete, 1));
    // The controller notices the missing board on its next command, reporting ERROR_DEV_NOT_EXIST
    // through GetLastError.
    EXPECT_FALSE(controller.EnableLeds(true));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEV_NOT_EXIST);

    // What the program does when told: close and reopen the controllers.
    const auto start = std::chrono::steady_clock::now();
    // Closed on another thread so that a hang shows up as a timeout instead of stalling the test.
    auto closing = std::async(std::launch::async, [&] { controllers->CloseAll(); });
    ASSERT_EQ(closing.wait_for(10s), std::future_status::ready) << "closing a vanished board hangs";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(controllers->Count(), 0);
    EXPECT_FALSE(controllers->OpenAll()) << "no board is left";
    EXPECT_EQ(testbed->OpenHandles(1), 0);
    // The port is forgotten only after the close has released every handle.
    testbed->Forget(1);
    // The thread count must fall by at least the six board threads named above.
    EXPECT_TRUE(WaitUntil([&] { return Threads() + kBoardThreads <= threadsOpen; }))
        << Threads() << " threads, " << threadsOpen << " with the board open";
    // Exactly one of each: a duplicate event would raise either count.
    EXPECT_EQ(changes.Count(device::kDeviceArrival), 1);
    EXPECT_EQ(changes.Count(device::kDeviceRemoveComplete), 1);
}

TEST_F(RealUsbRoad, TwoBoardsAtOnce) {
    auto first = Board(u"00001A2B");
    auto second = Board(u"0000BEEF", 0x03E8, boardemu::BoardProduct::P3323);
    testbed->Plug(first, 1);
    // The second board uses the interrupt OUT road and the P3323 preset, whose product bytes are
    // 0x33 and 0x23.
    testbed->Plug(second, 2, UsbBoardOptions{false, true});
    MakeControllers();
    ASSERT_TRUE(controllers->OpenAll());
    ASSERT_EQ(controllers->Count(), 2);
    std::set<std::string> keys{controllers->KeyOf(0), controllers->KeyOf(1)};
    EXPECT_EQ(keys, (std::set<std::string>{"03EA-00001A2B", "03E8-0000BEEF"}));
    EXPECT_EQ(controllers->FindByBoardProduct(0x41, 0x02).count("00001A2B"), 1u);
    EXPECT_EQ(controllers->FindByBoardProduct(0x33, 0x23).count("0000BEEF"), 1u);

    SwitchLog log;
    ASSERT_TRUE(Controller("03EA-00001A2B").EnableSwitches(true, log.Callback(), nullptr, true));
    ASSERT_TRUE(Controller("03E8-0000BEEF").EnableSwitches(true, log.Callback(), nullptr, true));
    EXPECT_EQ(second->SwitchMode(), 1) << "only the 128-switch product scans 128";
    first->SetSwitch(100, true);
    second->SetSwitch(7, true);
    EXPECT_TRUE(log.WaitFor("00001A2B", 100, 1));
    EXPECT_TRUE(log.WaitFor("0000BEEF", 7, 1));

    ASSERT_TRUE(Controller("03E8-0000BEEF").EnableLeds(true));
    // LED 256 on the second board shows up as LedOn(7, 31).
    ASSERT_EQ(Controller("03E8-0000BEEF").SetLed(256, true, false), 0);
    EXPECT_TRUE(second->LedOn(7, 31));
    EXPECT_FALSE(first->LedMode()) << "the other board was not touched";

    // One board goes; the other keeps working.
    testbed->Unplug(2);
    // A nonzero result is the failure for the board just pulled.
    EXPECT_NE(Controller("03E8-0000BEEF").SetLed(255, true, false), 0);
    first->SetSwitch(101, true);
    // Switch 101 was never pressed before, so the wait cannot be met by an old entry.
    EXPECT_TRUE(log.WaitFor("00001A2B", 101, 1));
}

TEST_F(RealUsbRoad, HundredPlugCyclesLeakNoDescriptorOrThread) {
    StartDetector();
    MakeControllers();
    constexpr int kCycles = 100;
    std::size_t descriptorsBefore = 0;
    std::size_t threadsBefore = 0;
    // Runs cycles 0 to kCycles, which is 101 cycles; cycle 0 only sets the baseline, and the event
    // counts at the end expect kCycles + 1.
    for (int cycle = 0; cycle <= kCycles; ++cycle) {
        auto board = Board(u"00001A2B");
        testbed->Plug(board, 1);
        // Counts are cumulative, so cycle n waits for its n + 1-th arrival.
        ASSERT_TRUE(changes.WaitFor(device::kDeviceArrival, cycle + 1)) << cycle;
        ASSERT_TRUE(controllers->OpenAll()) << cycle;
        ASSERT_EQ(controllers->Count(), 1) << cycle;
        ASSERT_TRUE(Controller("03EA-00001A2B").EnableLeds(true)) << cycle;
        ASSERT_TRUE(board->LedMode()) << cycle;

        testbed->Unplug(1);
        testbed->SendRemoveEvent(1);
        ASSERT_TRUE(changes.WaitFor(device::kDeviceRemoveComplete, cycle + 1)) << cycle;
        controllers->CloseAll();
        testbed->Forget(1);
        if (cycle == 0) {
            // The first cycle starts what lives on: libusb's context and its
            // hot-plug thread, umockdev's own thread.
            std::this_thread::sleep_for(200ms);
            descriptorsBefore = OpenDescriptors();
            threadsBefore = Threads();
        }
    }
    // Up to 5 s is allowed for the threads of the last board to end before the counts must be back
    // at the baseline.
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= descriptorsBefore && Threads() <= threadsBefore; }, 5s))
        << OpenDescriptors() << " descriptors (" << descriptorsBefore << " after the first cycle), " << Threads()
        << " threads (" << threadsBefore << ")";
    std::this_thread::sleep_for(200ms);  // a late duplicate would show now
    EXPECT_EQ(changes.Count(device::kDeviceArrival), kCycles + 1);
    EXPECT_EQ(changes.Count(device::kDeviceRemoveComplete), kCycles + 1);
}

// hidapi 0.14 and later hand out the report descriptor; the emulated boards'
// descriptors declare unnumbered reports of the whole report length, which
// must still sort the interfaces (Debian 12's hidapi gives none, so this runs
// the backend over a stand-in for the library).
class DescriptorOnlyHidApi : public device::hid::IHidApi {
public:
    bool Init() override { return true; }
    void Exit() override {}
    // The interfaces are reported as 1 then 0 and carry no report lengths, so the backend must
    // take the lengths from ReportDescriptor in either order. Open always fails, so only
    // enumeration is exercised.
    std::vector<device::hid::HidApiDeviceInfo> Enumerate() override {
        std::vector<device::hid::HidApiDeviceInfo> result;
        for (int iface : {1, 0}) {
            device::hid::HidApiDeviceInfo info;
            info.path = "1-1:1." + std::to_string(iface);
            info.vendorId = 0x07C0;
            info.productId = 0x03EA;
            info.interfaceNumber = iface;
            result.push_back(info);
        }
        return result;
    }
    Device Open(const std::string&) override { return nullptr; }
    void Close(Device) override {}
    int ReadTimeout(Device, std::uint8_t*, std::size_t, int) override { return -1; }
    int Write(Device, const std::uint8_t*, std::size_t) override { return -1; }
    bool SerialNumber(Device, std::u16string&) override { return false; }
    bool IndexedString(Device, int, std::u16string&) override { return false; }
    bool ReportDescriptor(const device::hid::HidApiDeviceInfo& info, std::vector<std::uint8_t>& descriptor) override {
        // The testbed's descriptor for that interface number, the same one the emulated boards
        // declare.
        descriptor = UsbBoardTestbed::ReportDescriptor(info.interfaceNumber);
        return true;
    }
};

TEST(HidApiBackendDescriptors, UnnumberedWholeLengthReportsStillSortTheInterfaces) {
    device::hid::HidApiBackend backend(std::make_unique<DescriptorOnlyHidApi>());
    std::map<std::string, std::uint16_t> lengths;
    for (const auto& info : backend.Enumerate()) lengths[info.path] = info.outputReportLength;
    // Interface 0 must get 5-byte reports and interface 1 8-byte reports, as on real boards.
    EXPECT_EQ(lengths, (std::map<std::string, std::uint16_t>{{"1-1:1.0", 5}, {"1-1:1.1", 8}}));
}

// The packaged udev rule as udevd would apply it to a USB device: every
// match of the rule that sets the access must hold for the device's sysfs
// entry. Only the keys that rule uses are understood.
class UdevRule {
public:
    explicit UdevRule(const std::string& text) {
        // Captures KEY, an optional {name} and the quoted pattern of each == match; assignments
        // such as MODE= and TAG+= have no "==" and are left out. For example,
        // ENV{DEVTYPE}=="usb_device" gives key ENV, name DEVTYPE and pattern usb_device.
        static const std::regex match(R"re(([A-Z]+)(\{([^}]*)\})?=="([^"]*)")re");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), match); it != std::sregex_iterator(); ++it) {
            mMatches.push_back({(*it)[1].str(), (*it)[3].str(), (*it)[4].str()});
        }
    }
    bool Empty() const { return mMatches.empty(); }

    // Whether the rule applies to the device at `sysfs` (a real folder).
    bool Applies(const std::filesystem::path& sysfs) const {
        for (const auto& m : mMatches) {
            std::string value;
            if (m.key == "SUBSYSTEM") {
                // The subsystem is the name of the folder the "subsystem" link points to.
                value = std::filesystem::read_symlink(sysfs / "subsystem").filename().string();
            } else if (m.key == "ENV") {
                value = Property(sysfs / "uevent", m.name);
            } else if (m.key == "ATTR") {
                value = Attribute(sysfs / m.name);
            } else {
                ADD_FAILURE() << "unknown match key " << m.key;
                return false;
            }
            if (!MatchesAny(m.pattern, value)) return false;
        }
        return true;
    }

private:
    struct Match {
        std::string key, name, pattern;
    };
    // The pattern is split at each '|' into alternatives, each a glob matched with fnmatch; one
    // match is enough.
    static bool MatchesAny(const std::string& patterns, const std::string& value) {
        std::stringstream alternatives(patterns);
        std::string one;
        while (std::getline(alternatives, one, '|')) {
            if (::fnmatch(one.c_str(), value.c_str(), 0) == 0) return true;
        }
        return false;
    }
    static std::string Attribute(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::string value;
        std::getline(in, value);
        while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
        return value;
    }
    static std::string Property(const std::filesystem::path& uevent, const std::string& name) {
        std::ifstream in(uevent);
        for (std::string line; std::getline(in, line);) {
            // rfind at position 0 is a starts-with test on "NAME=". The value after '=' is
            // returned, and an absent property gives an empty string.
            if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
        }
        return {};
    }

    std::vector<Match> mMatches;
};

// The rule of the packaged file that opens USB devices to the user.
std::string UsbDeviceRule() {
    // Joins lines ending in a backslash into one rule and returns the first rule that has both
    // SUBSYSTEM=="usb" and MODE=. The result is empty when there is no such rule or the file can't
    // be read.
    std::ifstream in(KESTROVA_UDEV_RULES);
    std::string rule;
    for (std::string line; std::getline(in, line);) {
        rule += line;
        // The backslash is removed and the next line is appended to the same rule.
        if (!rule.empty() && rule.back() == '\\') {
            rule.pop_back();
            continue;
        }
        if (rule.find("SUBSYSTEM==\"usb\"") != std::string::npos && rule.find("MODE=") != std::string::npos) return rule;
        rule.clear();
    }
    return {};
}

TEST_F(RealUsbRoad, PackagedUdevRuleOpensTheBoardsAndNothingElse) {
    const std::string rule = UsbDeviceRule();
    ASSERT_FALSE(rule.empty()) << "no USB device rule in " << KESTROVA_UDEV_RULES;
    EXPECT_NE(rule.find("MODE=\"0660\""), std::string::npos) << rule;
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos) << rule;
    const UdevRule parsed(rule);
    ASSERT_FALSE(parsed.Empty()) << rule;

    struct Case {
        std::uint16_t vendor, product;
        bool applies;
    };
    const Case cases[] = {
        {0x07C0, 0x03EA, true}, {0x07C0, 0x03E8, true}, {0x1FD1, 0x1583, true},
        {0x07C0, 0x1500, false},  // the vendor's other products
        {0x046D, 0x03EA, false},  // another vendor
    };
    // umockdev's emulated sysfs lies under this folder.
    const std::filesystem::path root = std::getenv("UMOCKDEV_DIR");
    int port = 1;
    for (const auto& c : cases) {
        boardemu::BoardIdentity identity;
        identity.vendorId = c.vendor;
        identity.productId = c.product;
        const std::string sysPath = testbed->Plug(
            std::make_shared<boardemu::BoardEmulator>(identity, boardemu::PresetEeprom(boardemu::BoardProduct::P4102)),
            port++);
        // The sysfs path starts with '/'. Dropping it keeps std::filesystem's operator/ from
        // replacing root with that absolute path.
        EXPECT_EQ(parsed.Applies(root / sysPath.substr(1)), c.applies)
            << std::hex << c.vendor << ":" << c.product << " in " << rule;
    }
}

}  // namespace
