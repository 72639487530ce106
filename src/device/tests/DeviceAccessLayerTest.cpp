/*
 * Tests the device access layer over the emulated HID backend. It checks which boards the layer
 * opens and how it numbers them, whole-report writes and reads per interface with the last error
 * each failure leaves, the fixed-size input ring, closing, and rescans. It also tests the
 * controller set built on the same backend, which keys controllers by product id and serial. Some
 * tests wrap the backend in forwarding devices that slow writes down or cut them short, to see how
 * the layer serialises writes and reports partial ones.
 */
#include "EmulatedHidBackend.h"
#include "ForwardingHidDevice.h"

#include "device/DeviceAccessLayer.h"
#include "device/KestrovaController.h"
#include "device/KestrovaControllers.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using devicetest::EmulatedHidBackend;
using devicetest::MakeBoard;

class DeviceAccessLayerTest : public ::testing::Test {
protected:
    EmulatedHidBackend backend;
    // Members are initialised in declaration order, so the board is plugged before the layer is
    // built over the backend.
    std::shared_ptr<boardemu::BoardEmulator> board = backend.Plug(MakeBoard());
    device::DeviceAccessLayer layer{backend};
};

TEST_F(DeviceAccessLayerTest, OpensCompleteBoardsOnly) {
    // A board that offers only interface 1 and a board with another vendor id are both skipped,
    // which leaves exactly one opened board.
    backend.PlugSingleInterface(MakeBoard(u"LONELY"), 1);
    boardemu::BoardIdentity foreign;
    foreign.vendorId = 0x1234;
    backend.Plug(std::make_shared<boardemu::BoardEmulator>(foreign, boardemu::PresetEeprom(boardemu::BoardProduct::Empty)));

    const device::BoardHandle first = layer.DeviceOpenAll();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(layer.DeviceCount(), 1);
    EXPECT_EQ(layer.DeviceHandle(1), first);
    EXPECT_EQ(layer.DeviceSerialNumber(first), u"00001A2B");
    EXPECT_EQ(layer.DeviceProductId(first), 0x03EA);

    // DeviceHandle counts from 1, so with one board both 0 and 2 are out of range and give handle
    // 0 and ERROR_INVALID_PARAMETER.
    for (int n : {0, 2}) {
        platform::SetLastError(0);
        EXPECT_EQ(layer.DeviceHandle(n), 0u) << n;
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER) << n;
    }
}

TEST(DeviceAccessLayerTable, TakesAtMost32Boards) {
    EmulatedHidBackend many;
    // Of the 33 boards plugged, the table keeps the first 32 in the order plugged: index 32 holds
    // serial B31 and index 33 is out of range.
    for (int i = 0; i < 33; ++i) {
        const std::string serial = "B" + std::to_string(i);
        many.Plug(MakeBoard(std::u16string(serial.begin(), serial.end())));
    }
    device::DeviceAccessLayer layer{many};
    ASSERT_NE(layer.DeviceOpenAll(), 0u);
    EXPECT_EQ(layer.DeviceCount(), 32);
    EXPECT_EQ(layer.DeviceSerialNumber(layer.DeviceHandle(32)), u"B31");
    EXPECT_EQ(layer.DeviceHandle(33), 0u);
}

TEST_F(DeviceAccessLayerTest, WritesAndReadsWholeReportsOfEachInterface) {
    const device::BoardHandle handle = layer.DeviceOpenAll();
    const std::uint8_t ports[5] = {0x00, 0xFE, 0xFF, 0xFF, 0x7F};
    // A port report on interface 0 is 5 bytes long and a report on interface 1 is 8; a write that
    // moves a whole report returns its length and leaves the last error at 0.
    EXPECT_EQ(layer.DeviceWrite(handle, 0, ports, 5), 5);
    EXPECT_EQ(platform::GetLastError(), 0u);
    const std::uint8_t query[8] = {0xFF};
    EXPECT_EQ(layer.DeviceWrite(handle, 1, query, 7), 0) << "a part of a report is not written";
    EXPECT_EQ(layer.DeviceWrite(handle, 1, query, 8), 8);

    std::uint8_t reply[8] = {};
    // The 0xFF query is answered on interface 1 with the port levels just written, in bytes 1 to
    // 4.
    ASSERT_EQ(layer.DeviceRead(handle, 1, reply, sizeof reply), 8);
    EXPECT_EQ(platform::GetLastError(), 0u);
    EXPECT_EQ(reply[0], 0xFF);
    EXPECT_EQ(reply[1], 0xFE);
    EXPECT_EQ(reply[4], 0x7F);
}

TEST_F(DeviceAccessLayerTest, BadArgumentsGiveError87) {
    const device::BoardHandle handle = layer.DeviceOpenAll();
    std::uint8_t buffer[8] = {};
    struct Case {
        const char* what;
        device::BoardHandle handle;
        int iface;
        std::uint8_t* buffer;
    };
    // A handle that was never opened, an interface other than 0 or 1, and a null buffer each make
    // both calls give 0 and ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {"no board", handle + 100, 1, buffer},
        {"interface 2", handle, 2, buffer},
        {"interface -1", handle, -1, buffer},
        {"no buffer", handle, 1, nullptr},
    };
    for (const Case& c : cases) {
        platform::SetLastError(0);
        EXPECT_EQ(layer.DeviceRead(c.handle, c.iface, c.buffer, 8), 0) << c.what;
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER) << c.what;
        platform::SetLastError(0);
        EXPECT_EQ(layer.DeviceWrite(c.handle, c.iface, c.buffer, 8), 0) << c.what;
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER) << c.what;
    }
    // None of the rejected writes reached the board.
    EXPECT_EQ(board->OutputReportCount(1), 0u);
}

TEST_F(DeviceAccessLayerTest, ReadTimesOutWithError1460) {
    const device::BoardHandle handle = layer.DeviceOpenAll();
    // With a 20 ms time-out and nothing pending, the read gives 0 and ERROR_TIMEOUT.
    ASSERT_TRUE(layer.DeviceSetReadTimeout(handle, 20));
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(layer.DeviceRead(handle, 1, buffer, sizeof buffer), 0);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_TIMEOUT);
}

TEST_F(DeviceAccessLayerTest, FullRingLosesItsOldestReport) {
    const device::BoardHandle handle = layer.DeviceOpenAll();
    // One report more than the ring holds is sent, and each report carries its index in byte 1.
    for (int i = 0; i < 129; ++i) {
        board->InjectInputReport(1, {0x04, static_cast<std::uint8_t>(i)});
    }
    // The reader has stored all of them once it waits on the board again.
    const auto until = std::chrono::steady_clock::now() + 5s;
    // An empty board queue alone could be seen while the last report is still on its way into the
    // ring; waiting until the reader also waits on the board again closes that gap.
    while ((board->PendingInputReports(1) > 0 || board->WaitingHostReads(1) == 0) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(layer.DeviceQueuedReports(handle, 1), 128u);

    // A time-out of 0 makes each read return at once, so the loop below ends when the ring is
    // empty.
    layer.DeviceSetReadTimeout(handle, 0);
    std::uint8_t buffer[8];
    std::vector<int> seen;
    while (layer.DeviceRead(handle, 1, buffer, 8) == 8) seen.push_back(buffer[1]);
    // When the 129th report arrives the oldest is dropped, so indexes 1 to 128 remain, in order.
    ASSERT_EQ(seen.size(), 128u);
    EXPECT_EQ(seen.front(), 1) << "report 0 should have been overwritten";
    EXPECT_EQ(seen.back(), 128);
}

TEST_F(DeviceAccessLayerTest, ClosingWakesAWaitingReaderAndLeavesTheHandleDead) {
    const device::BoardHandle handle = layer.DeviceOpenAll();
    std::atomic<int> result{-1};
    std::atomic<std::uint32_t> error{0};
    std::thread reader([&] {
        std::uint8_t buffer[8];
        result = layer.DeviceRead(handle, 1, buffer, 8);  // no time-out set: waits without limit
        error = platform::GetLastError();
    });
    std::this_thread::sleep_for(20ms);
    // DeviceCloseAll wakes the read that has no time-out, which returns 0 with ERROR_TIMEOUT.
    // After that the handle is unknown, and reading from it gives ERROR_INVALID_PARAMETER.
    layer.DeviceCloseAll();
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, platform::ERROR_TIMEOUT);
    EXPECT_FALSE(layer.DeviceIsKnown(handle));
    std::uint8_t buffer[8];
    EXPECT_EQ(layer.DeviceRead(handle, 1, buffer, 8), 0);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
}

TEST_F(DeviceAccessLayerTest, SerialEqualToTheLanguageListCountsAsEmpty) {
    EmulatedHidBackend other;
    // The test name calls this serial the language list; the layer must report such a serial as
    // empty.
    other.Plug(MakeBoard(u"\u0409"));
    device::DeviceAccessLayer otherLayer{other};
    const device::BoardHandle handle = otherLayer.DeviceOpenAll();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(otherLayer.DeviceSerialNumber(handle), u"");
}

TEST_F(DeviceAccessLayerTest, UnpluggedBoardFailsWritesWith87AndReadsWith1460) {
    const device::BoardHandle handle = layer.DeviceOpenAll();
    layer.DeviceSetReadTimeout(handle, 20);
    // With the board pulled, a write fails with ERROR_INVALID_PARAMETER and a read with
    // ERROR_TIMEOUT; the controller tests see ERROR_DEV_NOT_EXIST for the same state.
    board->SetUnplugged(true);
    const std::uint8_t report[8] = {0x14, 1};
    EXPECT_EQ(layer.DeviceWrite(handle, 1, report, 8), 0);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    std::uint8_t buffer[8];
    EXPECT_EQ(layer.DeviceRead(handle, 1, buffer, 8), 0);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_TIMEOUT);
}

}  // namespace

namespace {

// Counts how many writes are inside the transport at once.
class SlowWriteBackend : public device::hid::IHidBackend {
public:
    explicit SlowWriteBackend(device::hid::IHidBackend& inner) : mInner(inner) {}
    std::vector<device::hid::HidInterfaceInfo> Enumerate() override { return mInner.Enumerate(); }
    std::unique_ptr<device::hid::IHidDevice> Open(const std::string& path) override;

    // inside is the number of writes between entry and the end of the pause, and most is the
    // highest value inside has reached.
    std::atomic<int> inside{0};
    std::atomic<int> most{0};

private:
    device::hid::IHidBackend& mInner;
};

class SlowWriteDevice : public devicetest::ForwardingHidDevice {
public:
    SlowWriteDevice(std::unique_ptr<device::hid::IHidDevice> inner, SlowWriteBackend& owner)
        : ForwardingHidDevice(std::move(inner)), mOwner(owner) {}
    int Write(const std::uint8_t* report, std::size_t length) override {
        const int now = ++mOwner.inside;
        int seen = mOwner.most.load();
        // compare_exchange_weak reloads seen when it fails, so the loop only ends once most is at
        // least now, even if other threads raise it at the same moment.
        while (now > seen && !mOwner.most.compare_exchange_weak(seen, now)) {
        }
        // The pause widens the window in which a second write would overlap; inside drops before
        // forwarding, so the count covers the pause only.
        std::this_thread::sleep_for(200us);
        --mOwner.inside;
        return ForwardingHidDevice::Write(report, length);
    }

private:
    SlowWriteBackend& mOwner;
};

std::unique_ptr<device::hid::IHidDevice> SlowWriteBackend::Open(const std::string& path) {
    auto device = mInner.Open(path);
    // A failed inner open is passed on as null.
    if (!device) return nullptr;
    return std::make_unique<SlowWriteDevice>(std::move(device), *this);
}

TEST(DeviceAccessLayerWrites, OneWriteInFlightAcrossAllBoards) {
    EmulatedHidBackend emulated;
    auto first = emulated.Plug(MakeBoard(u"BOARD1"));
    auto second = emulated.Plug(MakeBoard(u"BOARD2"));
    SlowWriteBackend slow(emulated);
    device::DeviceAccessLayer layer(slow);
    layer.DeviceOpenAll();
    ASSERT_EQ(layer.DeviceCount(), 2);

    std::vector<std::thread> writers;
    // Four threads, two per board, each write 25 reports, giving 100 in all.
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            const device::BoardHandle handle = layer.DeviceHandle(1 + w % 2);
            const std::uint8_t report[8] = {0x15, static_cast<std::uint8_t>(w)};
            for (int i = 0; i < 25; ++i) EXPECT_EQ(layer.DeviceWrite(handle, 1, report, 8), 8);
        });
    }
    for (auto& writer : writers) writer.join();
    // most staying at 1 shows the layer lets only one write at a time into the transport, even
    // when the writes go to different boards.
    EXPECT_EQ(slow.most.load(), 1);
    EXPECT_EQ(first->OutputReportCount(1) + second->OutputReportCount(1), 100u);
}

}  // namespace

namespace {

// A transport that takes only part of every I2C request it is given.
class ShortWriteDevice : public devicetest::ForwardingHidDevice {
public:
    using ForwardingHidDevice::ForwardingHidDevice;
    int Write(const std::uint8_t* report, std::size_t length) override {
        // Only reports starting with 0x02 or 0x03 come back one byte short; all others are
        // forwarded whole, so the board still opens and EnableIic still succeeds.
        if (report[0] == 0x02 || report[0] == 0x03) return static_cast<int>(length) - 1;
        return ForwardingHidDevice::Write(report, length);
    }
};

class ShortWriteBackend : public device::hid::IHidBackend {
public:
    explicit ShortWriteBackend(device::hid::IHidBackend& inner) : mInner(inner) {}
    std::vector<device::hid::HidInterfaceInfo> Enumerate() override { return mInner.Enumerate(); }
    std::unique_ptr<device::hid::IHidDevice> Open(const std::string& path) override {
        auto device = mInner.Open(path);
        if (!device) return nullptr;
        return std::make_unique<ShortWriteDevice>(std::move(device));
    }

private:
    device::hid::IHidBackend& mInner;
};

// A write that moves no whole report is a failure with an error code, never
// a silent 0 bytes with "no error".
TEST(DeviceAccessLayerWrites, WritesThatMoveNothingLeaveAnError) {
    EmulatedHidBackend emulated;
    emulated.Plug(MakeBoard());
    ShortWriteBackend shortening(emulated);
    struct Case {
        const char* what;
        device::hid::IHidBackend* backend;
        std::size_t length;
    };
    const Case cases[] = {
        {"the device took part of the report", &shortening, 8},
        {"the buffer is shorter than a report", &emulated, 7},
        {"the buffer is empty", &emulated, 0},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh layer. A device that takes part of the report, a 7-byte buffer
        // and an empty buffer must all give 0 and a nonzero last error.
        device::DeviceAccessLayer layer(*c.backend);
        const device::BoardHandle handle = layer.DeviceOpenAll();
        ASSERT_NE(handle, 0u) << c.what;
        const std::uint8_t report[8] = {0x02, 0x82, 0xA0, 0x80};
        platform::SetLastError(0);
        EXPECT_EQ(layer.DeviceWrite(handle, 1, report, c.length), 0) << c.what;
        EXPECT_NE(platform::GetLastError(), 0u) << c.what;
    }

    // The I2C request that did not go out fails at once instead of waiting for a reply.
    device::DeviceAccessLayer layer(shortening);
    device::CKestrovaController controller(layer, layer.DeviceOpenAll());
    ASSERT_TRUE(controller.EnableIic(true));
    const std::uint8_t select[8] = {0x02, 0x82, 0xA0, 0x80};
    const auto start = std::chrono::steady_clock::now();
    // Both calls must fail on the short write and together finish within 500 ms.
    EXPECT_NE(controller.WriteIic(select), 0);
    std::uint8_t b0 = 0;
    EXPECT_FALSE(controller.ReadEeprom(1, 0x80, &b0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

}  // namespace

namespace {

// What the board table cannot hold is said, once per opening: boards beyond
// 32, and a board whose serial number, cut to 8 characters, another board
// already has (the first keeps it).
TEST(ControllerSet, LimitsOfTheTableAreSaidAndTheFirstOfTwoSerialsWins) {
    struct Case {
        const char* what;
        std::vector<std::u16string> serials;
        std::size_t controllers;
        std::vector<std::string> notices;
    };
    std::vector<std::u16string> many;
    // Thirty-four boards are two more than the table takes, which gives the notice about 2 boards.
    for (int i = 0; i < 34; ++i) {
        const std::string serial = "B" + std::to_string(i);
        many.emplace_back(serial.begin(), serial.end());
    }
    const Case cases[] = {
        {"all fit", {u"ONE", u"TWO"}, 2, {}},
        {"34 boards", many, 32,
         {"2 more Kestrova boards are connected than the 32 that can be used; they are ignored."}},
        {"serials equal after the cut", {u"ABCDEFGH1", u"OTHER", u"ABCDEFGH2"}, 2,
         {"Two Kestrova boards have the serial number \"ABCDEFGH\"; only the first one found is used."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto backend = std::make_unique<EmulatedHidBackend>();
        std::vector<std::shared_ptr<boardemu::BoardEmulator>> boards;
        for (const auto& serial : c.serials) boards.push_back(backend->Plug(MakeBoard(serial)));
        // The set takes ownership of the backend, and boards keeps the emulators so the test can
        // check which board was driven.
        device::CKestrovaControllers set(std::move(backend));
        ASSERT_TRUE(set.OpenAll());
        EXPECT_EQ(set.Controllers().size(), c.controllers);
        EXPECT_EQ(static_cast<std::size_t>(set.Count()), c.controllers);
        EXPECT_EQ(set.Notices(), c.notices);
        // ABCDEFGH1 and ABCDEFGH2 both become ABCDEFGH when cut to 8 characters, so only two
        // controllers are made.
        if (c.what == std::string("serials equal after the cut")) {
            // The first board found keeps the serial: the second is never driven.
            for (auto& [key, controller] : set.Controllers()) ASSERT_TRUE(controller->EnableLeds(true));
            EXPECT_TRUE(boards[0]->LedMode());
            EXPECT_FALSE(boards[2]->LedMode());
        }
        // Each case closes its set before the next one builds its own.
        set.CloseAll();
    }
}

// Looking at the bus again leaves the boards still there alone.
TEST(DeviceAccessLayerRescan, KeepsPresentBoardsClosesGoneOnesAndOpensNewOnes) {
    EmulatedHidBackend backend;
    auto kept = backend.Plug(MakeBoard(u"KEPT"));
    auto pulled = backend.Plug(MakeBoard(u"PULLED"));
    device::DeviceAccessLayer layer{backend};
    ASSERT_NE(layer.DeviceOpenAll(), 0u);
    const device::BoardHandle keptHandle = layer.DeviceHandle(1);
    const device::BoardHandle pulledHandle = layer.DeviceHandle(2);
    // A reply waits in the kept board's ring across the rescan.
    const std::uint8_t query[8] = {0xFF};
    // The reply to this query stays unread in the kept board's ring; reading it after the rescan
    // shows that board's device was not reopened.
    ASSERT_EQ(layer.DeviceWrite(keptHandle, 1, query, 8), 8);

    backend.Unplug(pulled);
    backend.Plug(MakeBoard(u"NEW"));
    // DeviceRescan returns the handles it closed and the handles it opened; the new board takes
    // index 2, freed by the pulled one.
    const auto changes = layer.DeviceRescan();

    EXPECT_EQ(changes.closed, std::vector<device::BoardHandle> {pulledHandle});
    ASSERT_EQ(changes.opened.size(), 1u);
    EXPECT_EQ(layer.DeviceSerialNumber(changes.opened[0]), u"NEW");
    EXPECT_FALSE(layer.DeviceIsKnown(pulledHandle));
    EXPECT_EQ(layer.DeviceCount(), 2);
    EXPECT_EQ(layer.DeviceHandle(1), keptHandle);
    EXPECT_EQ(layer.DeviceHandle(2), changes.opened[0]);
    std::uint8_t reply[8] = {};
    // The extra argument gives this one read its own 1000 ms bound.
    EXPECT_EQ(layer.DeviceRead(keptHandle, 1, reply, sizeof reply, 1000), 8);
    EXPECT_EQ(reply[0], 0xFF);

    // Nothing changed: nothing is closed or opened.
    const auto again = layer.DeviceRescan();
    EXPECT_TRUE(again.closed.empty());
    EXPECT_TRUE(again.opened.empty());
}

TEST(DeviceAccessLayerRescan, ABoardWhoseDeviceFailedIsOpenedAfreshAtTheSamePlace) {
    EmulatedHidBackend backend;
    auto board = backend.Plug(MakeBoard(u"REPLUG"));
    device::DeviceAccessLayer layer{backend};
    const device::BoardHandle before = layer.DeviceOpenAll();
    ASSERT_NE(before, 0u);

    // Pulled and put back between two looks: the same paths are offered, but
    // the device the layer holds failed.
    board->SetUnplugged(true);
    std::this_thread::sleep_for(1s);  // the reader threads meet the failure
    board->SetUnplugged(false);
    const auto changes = layer.DeviceRescan();

    // Even though the same paths are offered again, the failed device's handle is closed and a
    // fresh one is opened in its place, and the new handle accepts a port write.
    EXPECT_EQ(changes.closed, std::vector<device::BoardHandle> {before});
    ASSERT_EQ(changes.opened.size(), 1u);
    const std::uint8_t ports[5] = {0x00, 0xFE, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(layer.DeviceWrite(changes.opened[0], 0, ports, 5), 5);
}

TEST(ControllerSet, ARescanKeepsTheControllersOfPresentBoards) {
    auto backend = std::make_unique<EmulatedHidBackend>();
    // bus is a raw pointer kept before ownership moves into the set, so the test can still plug
    // and unplug boards.
    auto* bus = backend.get();
    auto keptBoard = bus->Plug(MakeBoard(u"KEPT"));
    auto pulled = bus->Plug(MakeBoard(u"PULLED"));
    device::CKestrovaControllers set(std::move(backend));
    ASSERT_TRUE(set.OpenAll());
    // Controllers are found by MakeKey of the product id and the serial.
    const std::string keptKey = device::CKestrovaControllers::MakeKey(0x03EA, "KEPT");
    device::CKestrovaController* const kept = set.Controllers().at(keptKey).get();
    ASSERT_TRUE(kept->EnableLeds(true));

    bus->Unplug(pulled);
    auto newBoard = bus->Plug(MakeBoard(u"NEW"));
    const auto changes = set.Rescan();

    EXPECT_EQ(changes.gone, std::vector<std::string> {device::CKestrovaControllers::MakeKey(0x03EA, "PULLED")});
    EXPECT_EQ(changes.added, std::vector<std::string> {device::CKestrovaControllers::MakeKey(0x03EA, "NEW")});
    ASSERT_EQ(set.Controllers().size(), 2u);
    // The rescan keeps the very same controller object for a board that stayed.
    EXPECT_EQ(set.Controllers().at(keptKey).get(), kept);
    EXPECT_TRUE(kept->EnableLeds(false)) << "the kept board still answers";
    // KeyOf follows table order: the kept board first, then the new board in the freed place.
    EXPECT_EQ(set.KeyOf(0), keptKey);
    EXPECT_EQ(set.KeyOf(1), changes.added[0]);
    set.DropGone();

    // The last boards go: the set is closed, as an OpenAll that found none leaves it.
    bus->Unplug(keptBoard);
    bus->Unplug(newBoard);
    // Once both remaining boards are gone, the set is no longer opened and holds no controllers.
    EXPECT_EQ(set.Rescan().gone.size(), 2u);
    EXPECT_FALSE(set.IsOpened());
    EXPECT_TRUE(set.Controllers().empty());
    set.DropGone();
    bus->Plug(keptBoard);
    // OpenAll opens the set again once a board is back.
    EXPECT_TRUE(set.OpenAll());
    EXPECT_EQ(set.Controllers().size(), 1u);
}

}  // namespace
