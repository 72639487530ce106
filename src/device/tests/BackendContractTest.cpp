// Every HID backend keeps the same contract towards the device access layer:
// two interfaces per board under one parent, told apart by their output
// report length, whole reports both ways, serial strings, read time-outs,
// and failing reads and writes once the board is pulled.
#include "EmulatedHidBackend.h"
#include "FakeHidApi.h"

#include "board-emulator/VirtualBoard.h"
#include "device/DeviceAccessLayer.h"
#include "device/hid/CompositeHidBackend.h"
#include "device/hid/HidApiBackend.h"
#include "device/hid/VirtualBoardBackend.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using device::hid::HidInterfaceInfo;

// Each backend under test is reached through one of these harnesses, so the same TEST_P bodies can
// plug, open, read and pull boards without knowing how the backend finds them.
class BackendHarness {
public:
    virtual ~BackendHarness() = default;
    // All shown harnesses return a member, so the backend lives exactly as long as the harness.
    virtual device::hid::IHidBackend& Backend() = 0;
    // Puts a board on the bus; the firmware that serves it.
    virtual std::shared_ptr<boardemu::BoardEmulator> Plug(const std::u16string& serial, bool firstInterfaceOnly) = 0;
    // Takes a serial that was passed to Plug earlier; the board stays in the harness's map
    // afterwards, so devices already open see it pulled rather than destroyed.
    virtual void Unplug(const std::u16string& serial) = 0;
    // Whether a read without limit can be ended early.
    virtual bool CanCancelRead() const { return true; }
};

// Puts boards straight into an in-process emulated backend; mBoards keeps each board alive and
// findable by serial so that Unplug can reach it.
class EmulatedHarness : public BackendHarness {
public:
    device::hid::IHidBackend& Backend() override { return mBackend; }
    std::shared_ptr<boardemu::BoardEmulator> Plug(const std::u16string& serial, bool firstInterfaceOnly) override {
        auto board = devicetest::MakeBoard(serial);
        // A single-interface board attaches only interface 0, so Boards() lists it as a parent
        // with one entry and Interface() passes it over.
        if (firstInterfaceOnly) mBackend.PlugSingleInterface(board, 0);
        else mBackend.Plug(board);
        mBoards[serial] = board;
        return board;
    }
    // Marks the board pulled instead of removing it, so devices already opened on it stay valid
    // objects whose reads and writes must now fail.
    void Unplug(const std::u16string& serial) override { mBoards[serial]->SetUnplugged(true); }

private:
    devicetest::EmulatedHidBackend mBackend;
    std::map<std::u16string, std::shared_ptr<boardemu::BoardEmulator>> mBoards;
};

// Serves boards as VirtualBoards under a runtime folder, with VirtualBoardBackend pointed at the
// same boards folder.
class VirtualHarness : public BackendHarness {
public:
    device::hid::IHidBackend& Backend() override { return mBackend; }
    std::shared_ptr<boardemu::BoardEmulator> Plug(const std::u16string& serial, bool firstInterfaceOnly) override {
        boardemu::BoardIdentity identity;
        identity.serial = serial;
        auto board = std::make_unique<boardemu::VirtualBoard>(mFolders.Runtime() / "boards", identity,
                                                              boardemu::PresetEeprom(boardemu::BoardProduct::P4102),
                                                              firstInterfaceOnly ? 0x01 : 0x03);
        std::string error;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void; a failed plug still hands back the firmware.
        EXPECT_TRUE(board->Plug(error)) << error;
        // The firmware is fetched before the VirtualBoard is moved into mBoards, which then keeps
        // owning it.
        auto firmware = board->Board();
        mBoards[serial] = std::move(board);
        return firmware;
    }
    // Pulls the board through VirtualBoard itself, whereas the other harnesses only flag the
    // firmware.
    void Unplug(const std::u16string& serial) override { mBoards[serial]->Unplug(); }

private:
    testsupport::IsolatedFolders mFolders;
    // Declared after mFolders, so mFolders is already constructed when its Runtime() path is read
    // here, because members initialise in declaration order.
    device::hid::VirtualBoardBackend mBackend{mFolders.Runtime() / "boards"};
    std::map<std::u16string, std::unique_ptr<boardemu::VirtualBoard>> mBoards;
};

// Drives the real HidApiBackend over FakeHidApi, whose Bus holds the boards that the fake library
// reports.
class HidApiHarness : public BackendHarness {
public:
    // `descriptors`: the library gives report descriptors (hidapi 0.14 on).
    explicit HidApiHarness(bool descriptors = false) : mDescriptors(descriptors) {}
    device::hid::IHidBackend& Backend() override { return mBackend; }
    std::shared_ptr<boardemu::BoardEmulator> Plug(const std::u16string& serial, bool firstInterfaceOnly) override {
        auto board = devicetest::MakeBoard(serial);
        // The Bus is shared with the fake library through mBus, so entries only change under the
        // Bus's lock.
        std::lock_guard lock(mBus->lock);
        // Addresses follow plug order: the first board gets 0001:0002 and the next 0001:0003;
        // their interfaces then carry a suffix such as :00, which ParentOf drops.
        const std::string address = "0001:000" + std::to_string(mBus->entries.size() + 2);
        // Each entry records mDescriptors, so either every board of this harness comes with report
        // descriptors or none does.
        mBus->entries.push_back({board, address, firstInterfaceOnly, mDescriptors});
        mBoards[serial] = board;
        return board;
    }
    void Unplug(const std::u16string& serial) override { mBoards[serial]->SetUnplugged(true); }
    bool CanCancelRead() const override { return false; }  // hidapi has no way; reads run in slices

    // Public so the hidapi-only tests can read the Bus counters; declared before mBackend, which
    // is built from it.
    std::shared_ptr<devicetest::FakeHidApi::Bus> mBus = std::make_shared<devicetest::FakeHidApi::Bus>();

private:
    const bool mDescriptors;
    device::hid::HidApiBackend mBackend{std::make_unique<devicetest::FakeHidApi>(mBus)};
    std::map<std::u16string, std::shared_ptr<boardemu::BoardEmulator>> mBoards;
};

// name labels the instantiated tests and their failure output; make gives each test a fresh
// harness and backend.
struct BackendCase {
    const char* name;
    std::function<std::unique_ptr<BackendHarness>()> make;
};

// gtest calls this overload to print the parameter by its name instead of as raw bytes.
void PrintTo(const BackendCase& backendCase, std::ostream* out) { *out << backendCase.name; }

class BackendContractTest : public ::testing::TestWithParam<BackendCase> {
protected:
    // A new harness per test keeps boards plugged by one test out of the next.
    void SetUp() override { harness = GetParam().make(); }

    // The interfaces of each board, by parent.
    std::map<std::string, std::vector<HidInterfaceInfo>> Boards() {
        // Grouping by parentId puts both interfaces of a full board into one vector and leaves a
        // single-interface board alone in its own.
        std::map<std::string, std::vector<HidInterfaceInfo>> byParent;
        for (auto& info : harness->Backend().Enumerate()) byParent[info.parentId].push_back(info);
        return byParent;
    }

    // The interface of the only complete board with the given output length.
    HidInterfaceInfo Interface(std::uint16_t outputLength) {
        for (auto& [parent, interfaces] : Boards()) {
            // Boards with only one interface are skipped, so a half board never supplies a path
            // even when its length matches.
            if (interfaces.size() != 2) continue;
            for (auto& info : interfaces) {
                if (info.outputReportLength == outputLength) return info;
            }
        }
        // ADD_FAILURE marks the test failed without leaving the function, since fatal assertions
        // need a void return.
        ADD_FAILURE() << "no interface with " << outputLength << "-byte reports";
        return {};
    }

    std::unique_ptr<BackendHarness> harness;
};

TEST_P(BackendContractTest, ListsBothInterfacesOfABoardUnderOneParent) {
    harness->Plug(u"FULL", false);
    harness->Plug(u"HALF", true);
    const auto boards = Boards();
    // One parent per board, whether it shows one interface or two.
    ASSERT_EQ(boards.size(), 2u);
    std::map<std::u16string, std::vector<HidInterfaceInfo>> bySerial;
    for (const auto& [parent, interfaces] : boards) {
        // The first interface is enough to learn the board's serial, which then keys the group.
        auto device = harness->Backend().Open(interfaces.front().path);
        ASSERT_NE(device, nullptr) << interfaces.front().path;
        std::u16string serial;
        ASSERT_TRUE(device->SerialNumber(serial));
        bySerial[serial] = interfaces;
    }
    ASSERT_EQ(bySerial[u"FULL"].size(), 2u);
    ASSERT_EQ(bySerial[u"HALF"].size(), 1u);
    const auto& full = bySerial[u"FULL"];
    EXPECT_NE(full[0].path, full[1].path);
    // A multiset compares the two lengths whatever order enumeration returned them in.
    std::multiset<std::uint16_t> lengths{full[0].outputReportLength, full[1].outputReportLength};
    EXPECT_EQ(lengths, (std::multiset<std::uint16_t>{5, 8}));
    for (const auto& info : full) {
        EXPECT_EQ(info.vendorId, 0x07C0);
        EXPECT_EQ(info.productId, 0x03EA);
        EXPECT_EQ(info.inputReportLength, info.outputReportLength);
    }
}

TEST_P(BackendContractTest, MovesWholeReportsBothWays) {
    auto board = harness->Plug(u"AB12", false);
    auto ports = harness->Backend().Open(Interface(5).path);
    auto special = harness->Backend().Open(Interface(8).path);
    ASSERT_TRUE(ports && special);

    // Byte 0 leads the port report, and bytes 1 to 4 become the board's port levels, as the
    // PortLevels check at the end confirms.
    const std::uint8_t levels[5] = {0x00, 0xFE, 0xFF, 0x0F, 0x7F};
    EXPECT_EQ(ports->Write(levels, 5), 5);
    EXPECT_EQ(board->OutputReportCount(0), 1u) << "a write has reached the board when it returns";
    const std::uint8_t query[8] = {0xFF};
    EXPECT_EQ(special->Write(query, 8), 8);

    std::uint8_t reply[64] = {};
    // The buffer is larger than one report, so a result of 8 shows that a read yields exactly one
    // whole report.
    ASSERT_EQ(special->Read(reply, sizeof reply, 5000), 8);
    // The reply echoes the 0xFF query byte and then carries the port levels written above.
    EXPECT_EQ(reply[0], 0xFF);
    EXPECT_EQ(reply[1], 0xFE);
    EXPECT_EQ(reply[3], 0x0F);
    EXPECT_EQ(reply[4], 0x7F);
    EXPECT_EQ(board->PortLevels(), (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0x0F, 0x7F}));
}

TEST_P(BackendContractTest, ReadWithNothingToReadTimesOut) {
    harness->Plug(u"AB12", false);
    auto special = harness->Backend().Open(Interface(8).path);
    ASSERT_TRUE(special);
    std::uint8_t buffer[64];
    const auto start = std::chrono::steady_clock::now();
    // Nothing was sent, so the read must end with 0 after its 60 ms limit; the 50 ms floor leaves
    // slack for timer granularity.
    EXPECT_EQ(special->Read(buffer, sizeof buffer, 60), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST_P(BackendContractTest, TellsSerialNumberAndLanguageList) {
    harness->Plug(u"00C0FFEE", false);
    auto device = harness->Backend().Open(Interface(5).path);
    ASSERT_TRUE(device);
    std::u16string serial;
    std::u16string languages;
    ASSERT_TRUE(device->SerialNumber(serial));
    EXPECT_EQ(serial, u"00C0FFEE");
    ASSERT_TRUE(device->IndexedString(0, languages));
    // String index 0 yields the language list as one UTF-16 unit per language, here a single unit.
    EXPECT_EQ(languages, std::u16string(1, char16_t{0x0409}));
}

TEST_P(BackendContractTest, PulledBoardFailsReadsAndWrites) {
    harness->Plug(u"AB12", false);
    auto ports = harness->Backend().Open(Interface(5).path);
    auto special = harness->Backend().Open(Interface(8).path);
    ASSERT_TRUE(ports && special);
    // Pulled after both devices are open, so the failures must come from the open handles and not
    // from Open.
    harness->Unplug(u"AB12");
    std::uint8_t buffer[64];
    // The result is -1 rather than the 0 a time-out gives, so a pulled board reads as an error.
    EXPECT_EQ(special->Read(buffer, sizeof buffer, 5000), -1);
    const std::uint8_t levels[5] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ports->Write(levels, 5), -1);
}

TEST_P(BackendContractTest, CancelEndsAReadWithoutLimit) {
    // Skipped for the hidapi harnesses, whose reads run in slices and cannot be ended from another
    // thread.
    if (!harness->CanCancelRead()) GTEST_SKIP() << "this backend reads in slices instead";
    harness->Plug(u"AB12", false);
    auto special = harness->Backend().Open(Interface(8).path);
    ASSERT_TRUE(special);
    // After 20 ms the thread cancels the read that the main thread started with no limit (-1); the
    // capture by reference holds because join runs before special leaves scope.
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        special->CancelRead();
    });
    std::uint8_t buffer[64];
    // A cancelled read returns 0, the same as a time-out.
    EXPECT_EQ(special->Read(buffer, sizeof buffer, -1), 0);
    canceller.join();
}

TEST_P(BackendContractTest, LayerOffersOnlyCompleteBoards) {
    // The half board is plugged first, so a layer that took the first board it saw would pick it.
    harness->Plug(u"HALF", true);
    harness->Plug(u"FULL", false);
    device::DeviceAccessLayer layer{harness->Backend()};
    // A handle of 0 means no board was opened; the count and serial checks show that only FULL was
    // taken.
    const device::BoardHandle handle = layer.DeviceOpenAll();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(layer.DeviceCount(), 1);
    EXPECT_EQ(layer.DeviceSerialNumber(handle), u"FULL");
    const std::uint8_t query[8] = {0xFF};
    // Interface 1 of the layer takes the 8-byte query, and the 8-byte reply is read back on it.
    EXPECT_EQ(layer.DeviceWrite(handle, 1, query, 8), 8);
    std::uint8_t reply[8] = {};
    // Bounds the read at 5000 ms, so a missing reply fails the test instead of blocking it.
    layer.DeviceSetReadTimeout(handle, 5000);
    EXPECT_EQ(layer.DeviceRead(handle, 1, reply, 8), 8);
    EXPECT_EQ(reply[0], 0xFF);
}

// The last lambda turns each case's name into the test suffix, for example
// Backends/BackendContractTest.MovesWholeReportsBothWays/HidApi.
INSTANTIATE_TEST_SUITE_P(
    Backends, BackendContractTest,
    ::testing::Values(BackendCase{"Emulated", [] { return std::make_unique<EmulatedHarness>(); }},
                      BackendCase{"Virtual", [] { return std::make_unique<VirtualHarness>(); }},
                      BackendCase{"HidApi", [] { return std::make_unique<HidApiHarness>(false); }},
                      BackendCase{"HidApiWithDescriptors", [] { return std::make_unique<HidApiHarness>(true); }}),
    [](const auto& param) { return std::string(param.param.name); });

// What only the hidapi backend does.
TEST(HidApiBackend, PrefixesWritesWithReportIdZeroAndClosesEveryDevice) {
    HidApiHarness harness;
    harness.Plug(u"AB12", false);
    {
        // The layer lives only in this block, so its destruction at the closing brace is what must
        // bring openDevices back to 0.
        device::DeviceAccessLayer layer{harness.Backend()};
        const device::BoardHandle handle = layer.DeviceOpenAll();
        ASSERT_NE(handle, 0u);
        // Two open devices, one for each interface of the one board.
        EXPECT_EQ(harness.mBus->openDevices.load(), 2);
        const std::uint8_t ports[5] = {0x00, 0x00, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(layer.DeviceWrite(handle, 0, ports, 5), 5);
        EXPECT_EQ(harness.mBus->writesWithoutPrefix.load(), 0);
    }
    EXPECT_EQ(harness.mBus->openDevices.load(), 0);
}

TEST(HidApiBackend, SerialThatEqualsStringZeroCountsAsNone) {
    auto bus = std::make_shared<devicetest::FakeHidApi::Bus>();
    // Only this entry sets the trailing flag, and the expected set shows its serial coming back
    // empty while AB12 keeps its own.
    bus->entries.push_back({devicetest::MakeBoard(u"0409"), "0001:0002", false, false, true});
    bus->entries.push_back({devicetest::MakeBoard(u"AB12"), "0001:0003", false, false, false});
    device::hid::HidApiBackend backend{std::make_unique<devicetest::FakeHidApi>(bus)};
    device::DeviceAccessLayer layer{backend};
    ASSERT_NE(layer.DeviceOpenAll(), 0u);
    ASSERT_EQ(layer.DeviceCount(), 2);
    // DeviceHandle takes a 1-based position, so positions 1 and 2 cover both boards, and the set
    // ignores their order.
    std::set<std::u16string> serials{layer.DeviceSerialNumber(layer.DeviceHandle(1)),
                                     layer.DeviceSerialNumber(layer.DeviceHandle(2))};
    EXPECT_EQ(serials, (std::set<std::u16string>{u"", u"AB12"}));
}

TEST(HidApiBackend, ParentIsThePathWithoutItsInterface) {
    // The trailing :NN interface part is dropped, so 0001:0005:00 and 0001:0005:01 share the
    // parent 0001:0005; a path with no colon is its own parent.
    EXPECT_EQ(device::hid::HidApiBackend::ParentOf("0001:0005:00"), "0001:0005");
    EXPECT_EQ(device::hid::HidApiBackend::ParentOf("0001:0005:01"), "0001:0005");
    EXPECT_EQ(device::hid::HidApiBackend::ParentOf("nocolon"), "nocolon");
}

TEST(HidApiBackend, OutputReportLengthComesFromTheReportDescriptor) {
    using Bytes = std::vector<std::uint8_t>;
    // Usage page, collection, then report size 8 and count n for input and output.
    auto withCounts = [](std::uint8_t input, std::uint8_t output) {
        return Bytes{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, input, 0x81, 0x02,
                     0x95, output, 0x91, 0x02, 0xC0};
    };
    struct Case {
        const char* what;
        Bytes descriptor;
        std::uint16_t length;
    };
    // Each length is one more than the output data: the counts 4 and 7 give 5 and 8. Two report
    // ids give the longer report, and no output item gives 0. A truncated or long item leaves the
    // earlier output in place, and partial bytes round up.
    const Case cases[] = {
        {"port interface", withCounts(4, 4), 5},
        {"special-mode interface", withCounts(7, 7), 8},
        {"input only", Bytes{0x75, 0x08, 0x95, 0x04, 0x81, 0x02}, 0},
        {"empty", Bytes{}, 0},
        {"cut inside an item", Bytes{0x75, 0x08, 0x95, 0x04, 0x91, 0x02, 0x96, 0x01}, 5},
        {"two report ids: the longest",
         Bytes{0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02, 0x85, 0x02, 0x95, 0x06, 0x91, 0x02}, 7},
        {"long item skipped", Bytes{0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x04, 0x91, 0x02}, 5},
        {"long item cut short", Bytes{0x75, 0x08, 0x95, 0x04, 0x91, 0x02, 0xFE}, 5},
        {"bit fields round up", Bytes{0x75, 0x01, 0x95, 0x0C, 0x91, 0x02}, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device::hid::HidApiBackend::OutputReportLength(c.descriptor), c.length) << c.what;
    }
}

TEST(HidApiBackend, LibraryThatCannotStartMeansNoBoards) {
    auto bus = std::make_shared<devicetest::FakeHidApi::Bus>();
    // initFails stops the fake library from starting, so the listed board must stay invisible to
    // Enumerate, Open and the layer alike.
    bus->initFails = true;
    bus->entries.push_back({devicetest::MakeBoard(), "0001:0002", false, false});
    device::hid::HidApiBackend backend{std::make_unique<devicetest::FakeHidApi>(bus)};
    EXPECT_TRUE(backend.Enumerate().empty());
    EXPECT_EQ(backend.Open("0001:0002:00"), nullptr);
    device::DeviceAccessLayer layer{backend};
    EXPECT_EQ(layer.DeviceOpenAll(), 0u);
    EXPECT_EQ(layer.DeviceCount(), 0);
}

TEST(CompositeHidBackend, LayerOpensTheBoardsOfEveryBackend) {
    testsupport::IsolatedFolders folders;
    // The composite owns each backend added to it, and the layer sees a single backend holding
    // boards from both.
    auto composite = std::make_unique<device::hid::CompositeHidBackend>();
    auto emulated = std::make_unique<devicetest::EmulatedHidBackend>();
    emulated->Plug(devicetest::MakeBoard(u"REAL"));
    composite->Add(std::move(emulated));
    composite->Add(std::make_unique<device::hid::VirtualBoardBackend>(folders.Runtime() / "boards"));
    boardemu::BoardIdentity identity;
    identity.serial = u"VIRT";
    // Plugged under the same boards folder that the added VirtualBoardBackend reads; the count of
    // 2 below shows it counts as a complete board.
    boardemu::VirtualBoard virtualBoard(folders.Runtime() / "boards", identity,
                                        boardemu::PresetEeprom(boardemu::BoardProduct::P3323));
    std::string error;
    ASSERT_TRUE(virtualBoard.Plug(error)) << error;

    device::DeviceAccessLayer layer{*composite};
    ASSERT_NE(layer.DeviceOpenAll(), 0u);
    ASSERT_EQ(layer.DeviceCount(), 2);
    std::set<std::u16string> serials;
    // Handles 1 and 2 are the two boards in whatever order the composite lists them; each must
    // take a write on interface 1.
    for (int n = 1; n <= 2; ++n) {
        const device::BoardHandle handle = layer.DeviceHandle(n);
        serials.insert(layer.DeviceSerialNumber(handle));
        const std::uint8_t query[8] = {0xFF};
        EXPECT_EQ(layer.DeviceWrite(handle, 1, query, 8), 8) << n;
    }
    EXPECT_EQ(serials, (std::set<std::u16string>{u"REAL", u"VIRT"}));
    // A path that no inner backend knows opens nothing.
    EXPECT_EQ(composite->Open("nobody:0"), nullptr);
}

// The installed library on this machine, whatever it finds (usually nothing,
// often without permission to the USB devices): no failure, no board that is
// not one of ours.
TEST(HidApiBackend, RealLibraryStartsCleanly) {
    // MakeLibHidApi gives the installed library instead of the fake bus; when it finds nothing,
    // the loop has nothing to check.
    device::hid::HidApiBackend backend{device::hid::MakeLibHidApi()};
    for (const auto& info : backend.Enumerate()) {
        EXPECT_TRUE(info.vendorId == 0x07C0 || info.vendorId == 0x1FD1) << info.path;
    }
}

}  // namespace
