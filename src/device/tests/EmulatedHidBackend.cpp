/*
 * Presents emulated boards to the device access layer through the HID backend interface. Plug,
 * PlugSingleInterface and Unplug edit a mutex-guarded list of entries, each with its own plug
 * number. Enumerate turns every entry into one or two interface descriptions whose paths are built
 * from that number. Open looks up the entry for a path and wraps the board and interface in an
 * EmulatedHidDevice, whose reads and writes go straight to the board's host-side calls.
 */
#include "EmulatedHidBackend.h"

#include <atomic>
#include <chrono>
#include <string>

namespace devicetest {

namespace {

// One interface of an emulated board, as the layer opens it.
class EmulatedHidDevice : public device::hid::IHidDevice {
public:
    // The device shares ownership of the board, so an open device keeps working with the board
    // object after Unplug drops the entry.
    EmulatedHidDevice(std::shared_ptr<boardemu::BoardEmulator> board, int interfaceIndex)
        : mBoard(std::move(board)), mInterface(interfaceIndex) {}

    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        // The timeout becomes a chrono duration, and the cancel flag is passed by pointer so the
        // board can watch it while the read waits.
        return mBoard->HostRead(mInterface, buffer, length, std::chrono::milliseconds(timeoutMs), &mCancelled);
    }
    int Write(const std::uint8_t* report, std::size_t length) override {
        return mBoard->HostWrite(mInterface, report, length);
    }
    void CancelRead() override {
        // The flag is set before the wake-up, so a reader woken by WakeReaders already finds it
        // set.
        mCancelled = true;
        mBoard->WakeReaders();
    }
    bool SerialNumber(std::u16string& serial) override {
        // Always succeeds and reports the board's identity serial.
        serial = mBoard->Identity().serial;
        return true;
    }
    bool IndexedString(int index, std::u16string& text) override {
        // Only string index 0 is answered; every other index fails.
        if (index != 0) return false;
        text.assign(1, char16_t{0x0409});  // the language list: US English
        return true;
    }

private:
    std::shared_ptr<boardemu::BoardEmulator> mBoard;
    int mInterface;
    std::atomic<bool> mCancelled{false};  // the layer stops reading this interface for good
};

// Entries are named by the number they were plugged under, so a board keeps
// its paths while others come and go.
std::string ParentOf(std::size_t entry) {
    // Example: plug number 3 gives parent "emulator:3".
    std::string parent("emulator:");
    parent.append(std::to_string(entry));
    return parent;
}

std::string PathOf(std::size_t entry, int interfaceIndex) {
    // Example: plug number 3, interface 1 gives "emulator:3:1".
    std::string path = ParentOf(entry);
    path.push_back(':');
    path.append(std::to_string(interfaceIndex));
    return path;
}

}  // namespace

std::shared_ptr<boardemu::BoardEmulator> EmulatedHidBackend::Plug(std::shared_ptr<boardemu::BoardEmulator> board) {
    std::lock_guard lock(mMutex);
    // If this backend pulled the board earlier, the board is forgotten from mPulled and marked
    // plugged again. A board pulled elsewhere is left as it is.
    if (mPulled.erase(board.get()) != 0) board->SetUnplugged(false);
    // -1 exposes both interfaces. Every plug takes a fresh number, so a board plugged back gets
    // new paths, and the same board plugged twice gets two entries.
    mEntries.push_back({board, -1, mNextNumber++});
    return board;
}

void EmulatedHidBackend::PlugSingleInterface(std::shared_ptr<boardemu::BoardEmulator> board, int interfaceIndex) {
    std::lock_guard lock(mMutex);
    mEntries.push_back({std::move(board), interfaceIndex, mNextNumber++});
}

void EmulatedHidBackend::Unplug(const std::shared_ptr<boardemu::BoardEmulator>& board) {
    std::lock_guard lock(mMutex);
    // Drops every entry of this board, whether it was added by Plug or by PlugSingleInterface.
    std::erase_if(mEntries, [&](const Entry& entry) { return entry.board == board; });
    // Only the raw pointer is remembered, so that a later Plug of the same board can clear its
    // unplugged state.
    mPulled.insert(board.get());
    board->SetUnplugged(true);
}

std::vector<device::hid::HidInterfaceInfo> EmulatedHidBackend::Enumerate() {
    std::lock_guard lock(mMutex);
    std::vector<device::hid::HidInterfaceInfo> result;
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        const auto& identity = mEntries[i].board->Identity();
        // Interface 1 first: the layer must sort them by report length, not by order.
        for (int iface : {1, 0}) {
            // An entry from PlugSingleInterface yields only its one interface; an entry with -1
            // yields both.
            if (mEntries[i].onlyInterface >= 0 && mEntries[i].onlyInterface != iface) continue;
            device::hid::HidInterfaceInfo info;
            info.path = PathOf(mEntries[i].number, iface);
            info.parentId = ParentOf(mEntries[i].number);
            info.vendorId = identity.vendorId;
            info.productId = identity.productId;
            info.version = identity.version;
            // Input and output lengths both come from the board's per-interface report length.
            info.inputReportLength = static_cast<std::uint16_t>(boardemu::BoardEmulator::ReportLength(iface));
            info.outputReportLength = info.inputReportLength;
            result.push_back(std::move(info));
        }
    }
    return result;
}

std::unique_ptr<device::hid::IHidDevice> EmulatedHidBackend::Open(const std::string& path) {
    std::lock_guard lock(mMutex);
    for (const Entry& entry : mEntries) {
        // Both interface paths of each entry are compared, whatever its onlyInterface.
        for (int iface : {0, 1}) {
            if (PathOf(entry.number, iface) == path) return std::make_unique<EmulatedHidDevice>(entry.board, iface);
        }
    }
    // An unknown path, or the path of an entry that has been unplugged, opens nothing.
    return nullptr;
}

std::shared_ptr<boardemu::BoardEmulator> MakeBoard(std::u16string serial, std::uint16_t productId,
                                                   boardemu::BoardProduct eeprom) {
    boardemu::BoardIdentity identity;
    identity.serial = std::move(serial);
    identity.productId = productId;
    // Only the serial and product id are set; the other identity fields keep their defaults.
    return std::make_shared<boardemu::BoardEmulator>(identity, boardemu::PresetEeprom(eeprom));
}

}  // namespace devicetest
