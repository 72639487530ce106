/*
 * Makes the transport fault in the middle of a controller call. The tests check that the
 * controller turns the fault into a -1 result and an entry in its log files, and that it keeps
 * working afterwards. FaultingBackend wraps the emulated backend and hands out FaultingDevice
 * objects that all share its armed flag. While the flag is set, each write touches a page mapped
 * with no access before it forwards. SetUp builds the board, backend, wrapper, layer and
 * controller in that order, and TearDown releases the controller before the layer.
 */
#include "ControllerFixture.h"
#include "ForwardingHidDevice.h"
#include "TestSupport.h"

#include <sys/mman.h>
#include <unistd.h>


namespace {

using devicetest::ControllerFixture;

// A page that faults on every access.
volatile int* FaultingAddress() {
    // Mapped once, on the first call, with PROT_NONE, so any read or write through the returned
    // pointer raises a memory fault.
    static void* page = ::mmap(nullptr, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), PROT_NONE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return static_cast<volatile int*>(page);
}

// A transport whose writes fault while armed, as a broken driver would.
class FaultingDevice : public devicetest::ForwardingHidDevice {
public:
    FaultingDevice(std::unique_ptr<device::hid::IHidDevice> inner, const std::atomic<bool>& armed)
        : ForwardingHidDevice(std::move(inner)), mArmed(armed) {}
    int Write(const std::uint8_t* report, std::size_t length) override {
        // The faulting store comes before the forward, so an armed write never reaches the board.
        if (mArmed.load()) *FaultingAddress() = report[0];
        return ForwardingHidDevice::Write(report, length);
    }

private:
    // Refers to FaultingBackend::armed, so the backend must outlive every device it opens, and
    // flipping the flag also affects devices that are already open.
    const std::atomic<bool>& mArmed;
};

class FaultingBackend : public device::hid::IHidBackend {
public:
    explicit FaultingBackend(device::hid::IHidBackend& inner) : mInner(inner) {}
    std::vector<device::hid::HidInterfaceInfo> Enumerate() override { return mInner.Enumerate(); }
    std::unique_ptr<device::hid::IHidDevice> Open(const std::string& path) override {
        auto device = mInner.Open(path);
        if (!device) return nullptr;
        return std::make_unique<FaultingDevice>(std::move(device), armed);
    }
    // Atomic because the tests set it while the devices read it on every write.
    std::atomic<bool> armed{false};

private:
    device::hid::IHidBackend& mInner;
};

class ControllerFault : public ControllerFixture {
protected:
    void SetUp() override {
        board = devicetest::MakeBoard();
        backend = std::make_unique<devicetest::EmulatedHidBackend>();
        backend->Plug(board);
        faulting = std::make_unique<FaultingBackend>(*backend);
        layer = std::make_unique<device::DeviceAccessLayer>(*faulting);
        handle = layer->DeviceOpenAll();
        ASSERT_NE(handle, 0u);
        controller = std::make_unique<device::CKestrovaController>(*layer, handle);
    }
    void TearDown() override {
        // The controller was built on *layer, so it must be released first.
        controller.reset();
        layer.reset();
    }

    // The controller log files written so far, with their text.
    std::string LogText() const {
        std::string all;
        const auto root = folders.Data() / "Controller Logs";
        // Returns empty when no log has been written yet, since the folder may not exist.
        if (!std::filesystem::exists(root)) return all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            all += testsupport::ReadFile(entry.path());
        }
        return all;
    }

    std::unique_ptr<FaultingBackend> faulting;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The next search starts one past each hit, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(ControllerFault, FaultInsideAWriteBecomesMinusOneAndALogEntry) {
    faulting->armed = true;
    const std::uint8_t report[8] = {0x14, 1};
    EXPECT_EQ(controller->Write(1, report, 8), -1);
    // EnableLeds writes through the same Write, so it fails too and adds the second Write entry
    // counted below; the log header still appears only once.
    EXPECT_FALSE(controller->EnableLeds(true));
    const std::string text = LogText();
    EXPECT_EQ(Occurrences(text, "** Kestrova Controller Log\n"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "[CKestrovaController::Write]: Code: C0000005"), 2u) << text;
    EXPECT_EQ(Occurrences(text, "The thread tried to read from or write to a virtual address for which it does not "
                                "have the appropriate access.\n"),
              2u);
    EXPECT_NE(text.find("Read/Write: 1"), std::string::npos) << "the fault was a write";

    // The layer came out of the fault with its write slot free.
    faulting->armed = false;
    // Once disarmed, the same controller and layer must write again, and the board must show LED
    // mode on.
    EXPECT_TRUE(controller->EnableLeds(true));
    EXPECT_TRUE(board->LedMode());
}

TEST_F(ControllerFault, FaultInsideAReadBecomesMinusOneAndALogEntry) {
    board->InjectInputReport(1, {0xFF, 1, 2, 3, 4});
    // ReadWithQueue is called with the controller's lock held.
    std::lock_guard lock(controller->Lock());
    // The casts drop volatile so that the no-access page can be passed as the reply buffer;
    // storing the injected report there is what faults.
    auto* bad = const_cast<std::uint8_t*>(reinterpret_cast<volatile std::uint8_t*>(FaultingAddress()));
    EXPECT_EQ(controller->ReadWithQueue(5, 1, bad, 8), -1);
    EXPECT_NE(LogText().find("[CKestrovaController::ReadWithQueue]: Code: C0000005"), std::string::npos);
}

}  // namespace
