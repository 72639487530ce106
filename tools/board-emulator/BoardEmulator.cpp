/*
 * Emulates a two-interface HID board for tests. Host output reports on interface 0 set four port
 * bytes. On interface 1 they select the IIC, LED and switch-scan modes, read the board's EEPROM,
 * write LED rows and ask for switch frames. Replies and frames go through QueueInput into bounded
 * per-interface queues that HostRead waits on. All state sits under mMutex with one condition
 * variable, and the private handlers expect the lock to be held already. Test-side setters change
 * switches, inject reports or fake faults under the same lock: unplugged fails host I/O, stalled
 * drops new input, garbage rewrites each new report's id, and a spent IIC reply budget stalls the
 * board.
 */
#include "board-emulator/BoardEmulator.h"

#include <algorithm>

namespace boardemu {

namespace {

// Written to byte 1 of an IIC reply to report failure; a successful reply leaves byte 1 at 0.
constexpr std::uint8_t kIicFailure = 0x80;
constexpr std::uint8_t kGarbageId = 0x7E;  // of no report class
constexpr std::uint8_t kOwnEepromWrite = 0xA0;  // chip 1; the board has no other chip
constexpr std::uint8_t kOwnEepromRead = 0xA1;

bool ValidInterface(int interfaceIndex) { return interfaceIndex == 0 || interfaceIndex == 1; }

}  // namespace

BoardEmulator::BoardEmulator(BoardIdentity identity, const EepromImage& eeprom)
    : mIdentity(std::move(identity)), mEeprom(eeprom) {}

int BoardEmulator::HostWrite(int interfaceIndex, const std::uint8_t* report, std::size_t length) {
    // A report must have exactly the interface's report length; a short or long one is rejected
    // with -1 and not logged.
    if (!ValidInterface(interfaceIndex) || report == nullptr || length != ReportLength(interfaceIndex)) return -1;
    std::lock_guard lock(mMutex);
    if (mUnplugged) return -1;
    // Every accepted report is logged before it is handled, including ids the board ignores.
    mOutputLog[interfaceIndex].emplace_back(report, report + length);
    if (interfaceIndex == 0) {
        HandleInterface0(report);
    } else {
        HandleInterface1(report);
    }
    return static_cast<int>(length);
}

int BoardEmulator::HostRead(int interfaceIndex, std::uint8_t* buffer, std::size_t length,
                            std::chrono::milliseconds timeout, const std::atomic<bool>* cancel) {
    if (!ValidInterface(interfaceIndex) || buffer == nullptr) return -1;
    std::unique_lock lock(mMutex);
    // The generation is taken before waiting, so a WakeReaders call during the wait makes `ready`
    // true without any data.
    const std::uint64_t generation = mWakeGeneration;
    auto ready = [&] {
        return mUnplugged || !mInput[interfaceIndex].empty() || mWakeGeneration != generation ||
               (cancel != nullptr && cancel->load());
    };
    ++mWaitingReads[interfaceIndex];
    bool arrived = true;
    if (timeout.count() < 0) {
        // A negative timeout waits with no limit. The predicate is rechecked only on a notify, so
        // setting `cancel` alone is seen at the next wake-up or at the time-out.
        mInputArrived.wait(lock, ready);
    } else {
        arrived = mInputArrived.wait_for(lock, timeout, ready);
    }
    --mWaitingReads[interfaceIndex];
    // The results are 0 on time-out, on cancel or on a wake without data; -1 when unplugged;
    // otherwise the report's size.
    if (!arrived) return 0;
    if (mUnplugged) return -1;
    if (cancel != nullptr && cancel->load()) return 0;
    auto& queue = mInput[interfaceIndex];
    if (queue.empty()) return 0;
    const std::vector<std::uint8_t>& report = queue.front();
    // A buffer too small for the front report fails with -1 and leaves that report queued for the
    // next read.
    if (length < report.size()) return -1;
    std::copy(report.begin(), report.end(), buffer);
    const int count = static_cast<int>(report.size());
    queue.pop_front();
    return count;
}

void BoardEmulator::WakeReaders() {
    {
        std::lock_guard lock(mMutex);
        ++mWakeGeneration;
    }
    // The notify comes after unlocking. Waiting reads then return 0 unless input has arrived too.
    mInputArrived.notify_all();
}

void BoardEmulator::HandleInterface0(const std::uint8_t* report) {
    // Only id 0x00 counts. Bytes 1 to 4 become the port levels that a 0xFF request echoes back.
    if (report[0] != 0x00) return;
    std::copy(report + 1, report + 5, mPorts.begin());
}

void BoardEmulator::HandleInterface1(const std::uint8_t* report) {
    switch (report[0]) {
        case 0x01:
            // Any mode change, on or off, drops the selected EEPROM address, so a read must follow
            // a fresh select.
            mIicMode = report[1] == 1;
            mIicAddressValid = false;
            break;
        case 0x02: HandleIicSelect(report); break;
        case 0x03: HandleIicRead(report); break;
        case 0x14:
            // Switching the matrix mode starts from a dark matrix.
            mLedMode = report[1] == 1;
            for (auto& row : mLeds) row.fill(0);
            break;
        case 0x15:
            // There are eight rows of four bytes, 32 LEDs per row and 256 in all. Rows outside
            // 0..7, and writes outside LED mode, are ignored.
            if (mLedMode && report[1] < 8) std::copy(report + 2, report + 6, mLeds[report[1]].begin());
            break;
        case 0x18:
            if (report[1] <= 2) {
                // Only the wide board scans 128 switches.
                mSwitchMode = (report[1] == 2 && mIdentity.productId != 0x03EA) ? 1 : report[1];
            }
            break;
        case 0x19:
            // A frame is queued on request only while scanning is on.
            if (mSwitchMode != 0) QueueFrame();
            break;
        case 0xFF: QueueInput(1, Reply(0xFF)); break;
        default: break;  // the firmware ignores requests it does not know
    }
}

void BoardEmulator::HandleIicSelect(const std::uint8_t* report) {
    // When the IIC reply budget is spent, the board stalls and this request gets no reply at all.
    if (!TakeIicReply()) return;
    std::vector<std::uint8_t> reply(8, 0);
    reply[0] = 0x02;
    // Success needs IIC mode, no forced failure, bit 7 of byte 1 set and the board's own write
    // address in byte 2. A failed select leaves any earlier address in place.
    const bool ok = mIicMode && !mIicFailure && (report[1] & 0x80) != 0 && report[2] == kOwnEepromWrite;
    if (ok) {
        mIicAddress = report[3];
        mIicAddressValid = true;
    } else {
        reply[1] = kIicFailure;
    }
    QueueInput(1, std::move(reply));
}

void BoardEmulator::HandleIicRead(const std::uint8_t* report) {
    if (!TakeIicReply()) return;
    std::vector<std::uint8_t> reply(8, 0);
    reply[0] = 0x03;
    // A read takes 1 to 4 bytes into reply bytes 2 to 5 and needs a selected address. For example,
    // address 0xFE with count 4 returns the bytes at 0xFE, 0xFF, 0x00 and 0x01.
    const int count = report[1];
    const bool ok =
        mIicMode && !mIicFailure && mIicAddressValid && report[2] == kOwnEepromRead && count >= 1 && count <= 4;
    if (ok) {
        for (int i = 0; i < count; ++i) {
            reply[2 + i] = mEeprom[mIicAddress];
            mIicAddress = static_cast<std::uint8_t>(mIicAddress + 1);  // the chip's address counter wraps
        }
    } else {
        reply[1] = kIicFailure;
    }
    QueueInput(1, std::move(reply));
}

std::vector<std::uint8_t> BoardEmulator::Reply(std::uint8_t id) const {
    std::vector<std::uint8_t> reply(8, 0);
    reply[0] = id;
    // Only the 0xFF reply carries data: the four port bytes, at positions 1 to 4.
    if (id == 0xFF) std::copy(mPorts.begin(), mPorts.end(), reply.begin() + 1);
    return reply;
}

void BoardEmulator::QueueInput(int interfaceIndex, std::vector<std::uint8_t> report) {
    // The caller must hold mMutex. Input made while unplugged or stalled is dropped, not held back
    // for later.
    if (mUnplugged || mStalled) return;
    // Replies are built with 8 bytes; this pads them with zeros or cuts them to the interface's
    // report length.
    report.resize(ReportLength(interfaceIndex), 0);
    if (mGarbage) report[0] = kGarbageId;
    auto& queue = mInput[interfaceIndex];
    // A full queue loses its oldest report, so a host that stops reading sees only the newest
    // kMaxPendingReports.
    if (queue.size() == kMaxPendingReports) queue.pop_front();
    queue.push_back(std::move(report));
    mInputArrived.notify_all();
}

std::vector<std::uint8_t> BoardEmulator::FrameReport(std::uint8_t id) const {
    std::vector<std::uint8_t> report(8, 0);
    report[0] = id;
    int firstWord = 0;
    bool high = false;
    // 0x19 carries the low bytes of words 0..3 and 0x1A those of words 4..7. 0x1B carries the high
    // bytes of words 0..3 and 0x1C those of words 4..7. Any other id gives a zero report holding
    // just that id.
    switch (id) {
        case 0x19: break;
        case 0x1A: firstWord = 4; break;
        case 0x1B: high = true; break;
        case 0x1C: firstWord = 4; high = true; break;
        default: return report;
    }
    for (int i = 0; i < 4; ++i) {
        const std::uint16_t word = mMatrix[firstWord + i];
        report[1 + i] = static_cast<std::uint8_t>(high ? word >> 8 : word);
    }
    return report;
}

void BoardEmulator::QueueFrame() {
    // The narrow mode has no high bytes to send.
    if (mSwitchMode == 2) {
        // In both modes 0x19 is queued last. Mode 2 sends all four frames; mode 1 sends only the
        // two low-byte ones.
        for (std::uint8_t id : {0x1A, 0x1B, 0x1C, 0x19}) QueueInput(1, FrameReport(id));
    } else {
        for (std::uint8_t id : {0x1A, 0x19}) QueueInput(1, FrameReport(id));
    }
}

void BoardEmulator::SetSwitch(int number, bool closed) {
    // Numbers outside 1..128 are ignored before locking.
    if (number < 1 || number > 128) return;
    const auto [word, mask] = SwitchPositionOf(number);
    std::lock_guard lock(mMutex);
    const std::uint16_t before = mMatrix[word];
    mMatrix[word] = closed ? static_cast<std::uint16_t>(before | mask) : static_cast<std::uint16_t>(before & ~mask);
    // Only a real change queues a frame, so closing a switch that is already closed sends nothing.
    if (mMatrix[word] != before && mSwitchMode != 0) QueueFrame();
}

void BoardEmulator::SetMatrix(const std::array<std::uint16_t, 8>& words) {
    std::lock_guard lock(mMutex);
    // An unchanged matrix queues nothing.
    if (words == mMatrix) return;
    mMatrix = words;
    if (mSwitchMode != 0) QueueFrame();
}

void BoardEmulator::SendFrameReports(const std::vector<std::uint8_t>& ids) {
    std::lock_guard lock(mMutex);
    // Frames are queued in the order given, whatever the switch mode, so tests can send frames the
    // board would not send itself.
    for (std::uint8_t id : ids) QueueInput(1, FrameReport(id));
}

void BoardEmulator::InjectInputReport(int interfaceIndex, const std::vector<std::uint8_t>& report) {
    if (!ValidInterface(interfaceIndex)) return;
    std::lock_guard lock(mMutex);
    // This goes through QueueInput, so the stall, garbage, padding and queue limit apply to
    // injected reports too.
    QueueInput(interfaceIndex, report);
}

void BoardEmulator::SetUnplugged(bool unplugged) {
    {
        std::lock_guard lock(mMutex);
        mUnplugged = unplugged;
        // A pulled board takes its unsent reports and its state with it.
        for (auto& queue : mInput) queue.clear();
        // Only the modes are reset; LED rows, port levels and the switch matrix keep their values.
        if (unplugged) {
            mIicMode = false;
            mLedMode = false;
            mSwitchMode = 0;
        }
    }
    // Wakes waiting reads so that, when unplugged, they return -1 at once.
    mInputArrived.notify_all();
}

void BoardEmulator::SetStalled(bool stalled) {
    std::lock_guard lock(mMutex);
    mStalled = stalled;
}

void BoardEmulator::StallAfterIicReplies(int count) {
    std::lock_guard lock(mMutex);
    // A negative count means no limit, and 0 stalls the board on the next IIC request.
    mIicRepliesLeft = count;
}

bool BoardEmulator::TakeIicReply() {
    // With a budget of 2, two requests are answered and the third sets stalled and gets no reply.
    // The board then stays stalled until SetStalled(false) or SetFault.
    if (mIicRepliesLeft < 0) return true;
    if (mIicRepliesLeft == 0) {
        mStalled = true;
        return false;
    }
    --mIicRepliesLeft;
    return true;
}

void BoardEmulator::SetGarbage(bool garbage) {
    std::lock_guard lock(mMutex);
    mGarbage = garbage;
}

void BoardEmulator::SetFault(BoardFault fault) {
    std::lock_guard lock(mMutex);
    // A fault replaces the previous one and lifts any IIC reply budget.
    mStalled = fault == BoardFault::Silent;
    mGarbage = fault == BoardFault::Garbage;
    mIicRepliesLeft = -1;
}

BoardFault BoardEmulator::Fault() const {
    std::lock_guard lock(mMutex);
    // If the separate setters have set both stalled and garbage, Silent is reported.
    if (mStalled) return BoardFault::Silent;
    return mGarbage ? BoardFault::Garbage : BoardFault::None;
}

bool ParseBoardFault(const std::string& text, BoardFault& fault) {
    // When nothing matches, `fault` is left unchanged.
    for (BoardFault f : {BoardFault::None, BoardFault::Silent, BoardFault::Garbage}) {
        if (text == BoardFaultName(f)) {
            fault = f;
            return true;
        }
    }
    return false;
}

const char* BoardFaultName(BoardFault fault) {
    switch (fault) {
    case BoardFault::Silent:
        return "silent";
    case BoardFault::Garbage:
        return "garbage";
    case BoardFault::None:
        break;
    }
    // Any value outside the switch also maps to "none".
    return "none";
}

void BoardEmulator::SetIicFailure(bool failing) {
    std::lock_guard lock(mMutex);
    mIicFailure = failing;
}

void BoardEmulator::SendGarbage(int count) {
    // Ids that belong to no report class, with bytes that look like data.
    static constexpr std::uint8_t kIds[] = {0x07, 0x0B, 0x10, 0x1D, 0x7E, 0xFE};
    std::lock_guard lock(mMutex);
    for (int i = 0; i < count; ++i) {
        // The filler byte changes with i: 0xA5 for the first report and 0xA4 for the second. The
        // ids repeat every six reports.
        std::vector<std::uint8_t> report(8, static_cast<std::uint8_t>(0xA5 ^ i));
        report[0] = kIds[static_cast<std::size_t>(i) % std::size(kIds)];
        QueueInput(1, std::move(report));
    }
}

void BoardEmulator::SendUnreadClassReport() {
    std::lock_guard lock(mMutex);
    QueueInput(1, {0x04, 0x01, 0x02, 0x03, 0x04, 0, 0, 0});
}

std::size_t BoardEmulator::OutputReportCount(int interfaceIndex) const {
    if (!ValidInterface(interfaceIndex)) return 0;
    std::lock_guard lock(mMutex);
    return mOutputLog[interfaceIndex].size();
}

std::vector<std::vector<std::uint8_t>> BoardEmulator::OutputReports(int interfaceIndex) const {
    if (!ValidInterface(interfaceIndex)) return {};
    std::lock_guard lock(mMutex);
    // Returns a copy taken under the lock.
    return mOutputLog[interfaceIndex];
}

void BoardEmulator::ClearOutputLog() {
    std::lock_guard lock(mMutex);
    for (auto& log : mOutputLog) log.clear();
}

std::size_t BoardEmulator::PendingInputReports(int interfaceIndex) const {
    if (!ValidInterface(interfaceIndex)) return 0;
    std::lock_guard lock(mMutex);
    return mInput[interfaceIndex].size();
}

int BoardEmulator::WaitingHostReads(int interfaceIndex) const {
    if (!ValidInterface(interfaceIndex)) return 0;
    std::lock_guard lock(mMutex);
    return mWaitingReads[interfaceIndex];
}

bool BoardEmulator::IicMode() const {
    std::lock_guard lock(mMutex);
    return mIicMode;
}

bool BoardEmulator::LedMode() const {
    std::lock_guard lock(mMutex);
    return mLedMode;
}

int BoardEmulator::SwitchMode() const {
    std::lock_guard lock(mMutex);
    return mSwitchMode;
}

std::array<std::uint8_t, 4> BoardEmulator::LedRow(int row) const {
    std::lock_guard lock(mMutex);
    // Rows outside 0..7 read as all dark.
    return row >= 0 && row < 8 ? mLeds[row] : std::array<std::uint8_t, 4>{};
}

bool BoardEmulator::LedOn(int row, int column) const {
    if (row < 0 || row > 7 || column < 0 || column > 31) return false;
    std::lock_guard lock(mMutex);
    // Column c sits in byte c / 8 at bit c % 8, so column 10 is bit 2 of byte 1.
    return (mLeds[row][column / 8] >> (column % 8)) & 1;
}

std::array<std::uint8_t, 4> BoardEmulator::PortLevels() const {
    std::lock_guard lock(mMutex);
    return mPorts;
}

EepromImage BoardEmulator::Eeprom() const {
    std::lock_guard lock(mMutex);
    return mEeprom;
}

}  // namespace boardemu
