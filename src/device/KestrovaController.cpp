/*
 * Drives one board through the access layer. Commands go out as zero-filled reports, 5 bytes long
 * on the port interface and 8 on the other. Replies come back through ReadWithQueue, which files
 * reports of other classes into per-class queues for later readers. The LED rows and port levels
 * last sent are cached under mOutputLock, so a write that changes nothing sends nothing. Test mode
 * refuses LED writes that are not forced, while the walk test lights LEDs on its own thread with
 * forced writes. Shutdown ends reads, the walk and the switch thread before releasing the named
 * objects.
 */
#include "device/KestrovaController.h"

#include "device/ControllerLog.h"
#include "device/SevenSegment.h"
#include "platform/FaultGuard.h"
#include "platform/LastError.h"
#include "platform/NamedMutex.h"
#include "platform/NamedSharedMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace device {

namespace {

// Interface 0 takes the port levels in 5-byte reports; interface 1 takes LED, I2C and pin-state
// requests in 8-byte reports, the size every read works with.
constexpr int kInterfacePorts = 0;
constexpr int kInterfaceSpecial = 1;
constexpr std::size_t kReport8 = 8;
constexpr std::size_t kReport5 = 5;

}  // namespace

CKestrovaController::CKestrovaController(DeviceAccessLayer& layer, BoardHandle handle, bool borrowed)
    : IOWarrior(layer, handle, borrowed) {
    // -1 marks a chip whose product bytes GetBoardProduct has not read yet.
    for (auto& pair : mProductPairs) pair = {-1, -1};
}

CKestrovaController::~CKestrovaController() { Shutdown(); }

// The %.8s keeps at most 8 serial characters; for product id 0x1500, serial "AB12" and suffix "x"
// the name is "1500-AB12:x".
std::string CKestrovaController::ObjectName(const char* suffix) {
    char name[128];
    std::snprintf(name, sizeof name, "%X-%.8s:%s", static_cast<unsigned>(GetDeviceProductId()),
                  GetSerialNumber().c_str(), suffix);
    return name;
}

// ---- transfers ----

int CKestrovaController::Write(int interfaceIndex, const std::uint8_t* report, std::size_t length) {
    int written = 0;
    // -1 from a caught fault can never equal a report length, so Send treats it as a failed write.
    platform::FaultRecord fault;
    if (platform::CallGuarded([&] { written = mLayer.DeviceWrite(mHandle, interfaceIndex, report, length); },
                              fault)) {
        return written;
    }
    CControllerLog::ReportFault(fault, "CKestrovaController::Write");
    return -1;
}

bool CKestrovaController::Send(int interfaceIndex, std::initializer_list<std::uint8_t> bytes) {
    std::array<std::uint8_t, kReport8> report{};
    // Bytes past 8 are dropped and missing ones stay zero: {0x14, 1} becomes 14 01 00 00 00 00 00
    // 00, of which only the first 5 go out on interface 0.
    std::copy_n(bytes.begin(), std::min(bytes.size(), report.size()), report.begin());
    const std::size_t length = interfaceIndex == kInterfacePorts ? kReport5 : kReport8;
    if (Write(interfaceIndex, report.data(), length) == static_cast<int>(length)) return true;
    // The translated error is left as the thread's last error so the caller can read it after
    // false.
    TranslateWriteError();
    return false;
}

std::uint32_t CKestrovaController::TranslateWriteError() {
    std::uint32_t error = platform::GetLastError();
    // A write rejected as an invalid parameter is taken as a board that has gone; a read gets that
    // translation only when the layer no longer lists the board.
    if (error == platform::ERROR_INVALID_PARAMETER) error = platform::ERROR_DEV_NOT_EXIST;
    platform::SetLastError(error);
    return error;
}

std::uint32_t CKestrovaController::TranslateReadError() {
    std::uint32_t error = platform::GetLastError();
    if (error == platform::ERROR_INVALID_PARAMETER && !DeviceIsKnown()) error = platform::ERROR_DEV_NOT_EXIST;
    platform::SetLastError(error);
    return error;
}

int CKestrovaController::ReadWithQueue(int reportClass, int interfaceIndex, std::uint8_t* buffer,
                                       std::size_t length) {
    int result = 0;
    platform::FaultRecord fault;
    // Faults raised anywhere in the read, including the queue handling, are caught here and
    // logged; the caller then sees -1.
    if (platform::CallGuarded(
            [&] { result = ReadWithQueueUnguarded(reportClass, interfaceIndex, buffer, length); }, fault)) {
        return result;
    }
    CControllerLog::ReportFault(fault, "CKestrovaController::ReadWithQueue");
    return -1;
}

int CKestrovaController::ReadWithQueueUnguarded(int reportClass, int interfaceIndex, std::uint8_t* buffer,
                                                std::size_t length) {
    // Only classes 1 to kReportClassCount have queues; mQueues has one extra slot so a class can
    // index it directly.
    if (reportClass < 1 || reportClass > kReportClassCount) {
        platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Clamped so the copies below never run past an 8-byte report; a delivered report still
    // returns 8 even when fewer bytes were copied.
    length = std::min(length, kReport8);
    auto& wanted = mQueues[static_cast<std::size_t>(reportClass)];
    // A report that arrived while another class was awaited is handed out first without asking the
    // board; with a null buffer the queue is left untouched and the board is read.
    if (!wanted.empty() && buffer != nullptr) {
        std::memcpy(buffer, wanted.front().data(), length);
        wanted.pop_front();
        return static_cast<int>(kReport8);
    }
    // Shutdown clears mReading from another thread; the loop checks it before each read.
    mReading = true;
    int last = 0;
    // The switch class waits with -1, leaving the time-out to the layer; reply classes share one
    // deadline across all reads, so other reports arriving do not extend it: after 300 ms spent on
    // them the next read may wait only about 700 ms.
    const bool reply = reportClass != kReportClassSwitches;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
    while (mReading) {
        int waitLimitMs = -1;
        if (reply) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                mReading = false;
                platform::SetLastError(platform::ERROR_TIMEOUT);
                return 0;
            }
            waitLimitMs = static_cast<int>(left.count());
        }
        std::array<std::uint8_t, kReport8> report{};
        last = mLayer.DeviceRead(mHandle, interfaceIndex, report.data(), report.size(), waitLimitMs);
        // Only full 8-byte reports are sorted by class; anything shorter falls through to the
        // error handling.
        if (last == static_cast<int>(kReport8)) {
            const int cls = ReportClassOf(report[0]);
            if (cls == reportClass) {
                if (buffer != nullptr) std::memcpy(buffer, report.data(), length);
                mReading = false;
                return last;
            }
            // Reports of a class nobody is waiting for are kept, oldest dropped at the limit: the
            // 129th pin report, or the 17th of a class nothing reads, pushes out the first.
            if (cls != kReportClassNone) {
                auto& queue = mQueues[static_cast<std::size_t>(cls)];
                const bool read = cls == kReportClassIic || cls == kReportClassSwitches || cls == kReportClassPins;
                if (queue.size() >= (read ? kReadQueueLimit : kUnreadQueueLimit)) queue.pop_front();
                queue.push_back(report);
            }
            // Keep reading until the wanted class turns up or the deadline passes.
            continue;
        }
        // A short but non-empty read is returned as its byte count; an empty read ends a switch
        // wait at once, while a reply class retries until its deadline unless the board is gone.
        const std::uint32_t error = TranslateReadError();
        if (last != 0) return last;
        if (reportClass == kReportClassSwitches) return 0;
        // A board that is gone never answers: waiting on would spin forever.
        if (error == platform::ERROR_DEV_NOT_EXIST) return 0;
    }
    // Reached only after mReading was cleared from outside; the result is the byte count of the
    // last read.
    return last;
}

std::size_t CKestrovaController::QueuedReportCount(int reportClass) {
    // Out-of-range classes count as empty instead of indexing past mQueues.
    if (reportClass < 1 || reportClass > kReportClassCount) return 0;
    std::lock_guard lock(mLock);
    return mQueues[static_cast<std::size_t>(reportClass)].size();
}

void CKestrovaController::ClearQueue(int reportClass) {
    std::lock_guard lock(mLock);
    mQueues[static_cast<std::size_t>(reportClass)].clear();
}

// ---- LED matrix ----

bool CKestrovaController::EnableLeds(bool on) {
    // Already in the requested state: nothing is sent and a running walk is left alone. Otherwise
    // the walk is stopped first because its thread writes the LEDs.
    if (mLedsEnabled.load() == on) return true;
    StopLedWalk();
    if (!Send(kInterfaceSpecial, {0x14, static_cast<std::uint8_t>(on ? 1 : 0)})) return false;
    {
        // The row cache is zeroed after the switch so later row writes are compared against
        // all-off rows.
        std::lock_guard lock(mOutputLock);
        for (auto& row : mLedRows) row.fill(0);
    }
    mLedsEnabled = on;
    return true;
}

int CKestrovaController::WriteLedRow(int row, int c0, int c1, int c2, int c3, bool force) {
    std::lock_guard lock(mOutputLock);
    return WriteLedRowLocked(row, {c0, c1, c2, c3}, force);
}

int CKestrovaController::WriteLedRowLocked(int row, const std::array<int, 4>& columns, bool force) {
    // Test mode is checked before the enable state, so a refused write reports kRefusedTestMode
    // even when the LEDs are off.
    if (mTestMode.load() && !force) return kRefusedTestMode;
    if (!mLedsEnabled.load()) return kLedsOff;
    if (row < 0 || row > 7) return kFailed;
    auto& cached = mLedRows[static_cast<std::size_t>(row)];
    std::array<std::uint8_t, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        // -1 keeps the cached byte and anything else is cut to 8 bits: columns {-1, 0x0F, -1, -1}
        // over cached {1, 2, 3, 4} give {1, 0x0F, 3, 4}.
        values[i] = columns[i] == -1 ? cached[i] : static_cast<std::uint8_t>(columns[i]);
    }
    // An unchanged row counts as done without a report; the cache is updated only after the board
    // took the row, so a failed row is sent again next time.
    if (values == cached) return kDone;
    if (!Send(kInterfaceSpecial,
              {0x15, static_cast<std::uint8_t>(row), values[0], values[1], values[2], values[3]})) {
        return kFailed;
    }
    cached = values;
    return kDone;
}

int CKestrovaController::SetLed(int number, bool on, bool force) {
    if (number < 1 || number > 256) return kFailed;
    if (mTestMode.load() && !force) return kRefusedTestMode;
    if (!mLedsEnabled.load()) return kLedsOff;
    // LEDs are numbered down the 8 rows first: LED 75 gives 74, so row 2, column 9, which is bit 1
    // (mask 0x02) of column byte 1.
    const int row = (number - 1) % 8;
    const int column = (number - 1) / 8;
    // The lock spans reading the cached row and sending it, so two SetLed calls on one row cannot
    // lose each other's bit.
    std::lock_guard lock(mOutputLock);
    const auto& cached = mLedRows[static_cast<std::size_t>(row)];
    std::array<int, 4> values{cached[0], cached[1], cached[2], cached[3]};
    const int mask = 1 << (column % 8);
    int& byte = values[static_cast<std::size_t>(column / 8)];
    byte = on ? (byte | mask) : (byte & ~mask);
    // Every result other than kDone, a refusal included, comes back as kFailed.
    return WriteLedRowLocked(row, values, force) == kDone ? kDone : kFailed;
}

int CKestrovaController::WriteAllRows(std::uint8_t value) {
    std::lock_guard lock(mOutputLock);
    // Forced writes, so this also works in test mode; it stops at the first failing row, leaving
    // the earlier rows written.
    for (int row = 0; row < 8; ++row) {
        if (WriteLedRowLocked(row, {value, value, value, value}, true) != kDone) return kFailed;
    }
    return kDone;
}

int CKestrovaController::SetAllLeds(bool on) {
    if (!mLedsEnabled.load()) return kFailed;
    // Lighting everything enters test mode, so other LED writes are refused until
    // SetAllLeds(false) or a StartLedTest that turns test mode off.
    mTestMode = on;
    return WriteAllRows(on ? 0xFF : 0x00);
}

int CKestrovaController::ClearLeds() {
    if (!mLedsEnabled.load()) return kFailed;
    // Unlike SetAllLeds, this leaves test mode as it is.
    return WriteAllRows(0x00);
}

int CKestrovaController::WriteDisplay(int firstColumn, const std::string& text, int width, int justification,
                                      char pad) {
    if (mTestMode.load()) return kRefusedTestMode;
    if (!mLedsEnabled.load()) return kLedsOff;
    // Dots are not counted as letters; with a fixed width at most width dots are counted.
    int dots = 0;
    for (char c : text) {
        if (width != -1 && dots >= width) break;
        if (c == '.') ++dots;
    }
    const int letters = static_cast<int>(text.size()) - dots;
    std::string shown;
    if (width == -1) {
        shown = text;
    } else if (width > letters) {
        const std::string padding(static_cast<std::size_t>(width - letters), pad);
        if (justification == 0) shown = text + padding;
        if (justification == 1) shown = padding + text;
    } else {
        // Long text keeps width letters plus the counted dots: "1234.5" with width 3 and
        // justification 1 keeps the last 4 characters, "34.5".
        const std::size_t keep = std::min(text.size(), static_cast<std::size_t>(dots + width));
        if (justification == 0) shown = text.substr(0, keep);
        if (justification == 1) shown = text.substr(text.size() - keep);
    }
    std::lock_guard lock(mOutputLock);
    // Segments are drawn on a copy of the cached rows with firstColumn made 0-based; each row then
    // goes through the usual comparison, so only changed rows are sent.
    auto rows = mLedRows;
    RenderSegments(shown, firstColumn - 1, rows);
    for (int row = 0; row < 8; ++row) {
        const auto& r = rows[static_cast<std::size_t>(row)];
        if (WriteLedRowLocked(row, {r[0], r[1], r[2], r[3]}, false) != kDone) return kFailed;
    }
    return kDone;
}

// ---- ports ----

bool CKestrovaController::SendPorts(const std::array<int, 4>& levels) {
    std::array<std::uint8_t, 4> bytes{};
    // A negative level, meaning unknown, goes out as 0xFF; the cache is updated only after the
    // send succeeded.
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = levels[i] < 0 ? 0xFF : static_cast<std::uint8_t>(levels[i]);
    if (!Send(kInterfacePorts, {0x00, bytes[0], bytes[1], bytes[2], bytes[3]})) return false;
    for (std::size_t i = 0; i < 4; ++i) mPorts[i] = bytes[i];
    return true;
}

bool CKestrovaController::SetPortBit(int port, int bit, bool on) {
    if (port < 0 || port > 3 || bit < 0 || bit > 7) return false;
    auto unset = [this] { return std::all_of(mPorts.begin(), mPorts.end(), [](int v) { return v < 0; }); };
    std::unique_lock lock(mOutputLock);
    // All four ports unknown, as before the first write: the board's pin levels are read once to
    // seed the cache.
    if (unset()) {
        // The pin read waits for the board's answer: LED and port writes of
        // other threads must not wait with it.
        lock.unlock();
        std::array<std::uint8_t, 4> levels{0xFF, 0xFF, 0xFF, 0xFF};
        const bool read = ReadPinState(&levels[0], &levels[1], &levels[2], &levels[3]);
        // A board that is there but does not answer counts as all off from now
        // on, so that later writes do not wait for it again.
        const bool silent = !read && platform::GetLastError() == platform::ERROR_TIMEOUT;
        lock.lock();
        // Checked again after relocking since another thread may have filled the cache meanwhile;
        // any other read failure leaves the ports unknown, to be asked again next time.
        if ((read || silent) && unset()) {
            for (std::size_t i = 0; i < 4; ++i) mPorts[i] = levels[i];
        }
    }
    // A pin is on when it is driven low; an unknown port counts as all off.
    const int level = mPorts[static_cast<std::size_t>(port)] < 0 ? 0xFF : mPorts[static_cast<std::size_t>(port)];
    const int mask = 1 << bit;
    const bool isOn = (level & mask) == 0;
    // Already at the requested level: no report.
    if (isOn == on) return true;
    auto levels = mPorts;
    // Port level 0xFF with bit 3 turned on becomes 0xF7, because a pin is on when low; turning it
    // off sets the bit back, giving 0xFF.
    levels[static_cast<std::size_t>(port)] = on ? (level & ~mask) : (level | mask);
    // The whole port report is sent, so ports still unknown go out as 0xFF.
    return SendPorts(levels);
}

bool CKestrovaController::SetAllPorts(bool on) {
    std::lock_guard lock(mOutputLock);
    // All on means every pin driven low.
    const int value = on ? 0x00 : 0xFF;
    return SendPorts({value, value, value, value});
}

bool CKestrovaController::ReadPinState(std::uint8_t* p0, std::uint8_t* p1, std::uint8_t* p2, std::uint8_t* p3) {
    // The controller lock is held across request and reply, as ReadWithQueue requires, so no other
    // exchange can take this reply.
    std::lock_guard lock(mLock);
    if (!Send(kInterfaceSpecial, {0xFF})) return false;
    std::uint8_t reply[kReport8] = {};
    const int got = ReadWithQueue(kReportClassPins, kInterfaceSpecial, reply, sizeof reply);
    // A valid answer repeats the 0xFF request byte and carries the four port levels in bytes 1 to
    // 4; null outputs are skipped.
    if (got != static_cast<int>(kReport8) || reply[0] != 0xFF) {
        TranslateReadError();
        return false;
    }
    std::uint8_t* outputs[4] = {p0, p1, p2, p3};
    for (std::size_t i = 0; i < 4; ++i) {
        if (outputs[i] != nullptr) *outputs[i] = reply[1 + i];
    }
    return true;
}

// ---- LED walk test ----

int CKestrovaController::StartLedTest(int mode, int intervalMs) {
    // Starting and stopping run one at a time: a stop that overtook a start
    // would otherwise leave test mode on with no walk, refusing every LED write.
    std::lock_guard control(mLedTestControl);
    if (!mLedsEnabled.load()) return kFailed;
    // Any nonzero mode turns test mode on, but only mode 1 walks; mode 0 ends the test, and any
    // other mode holds test mode with no walk.
    mTestMode = mode != 0;
    if (mode != 1) {
        StopLedWalkLocked();
        return kDone;
    }
    // Stored before the running check, so a walk already running picks up the new interval at its
    // next wait.
    mLedTestInterval = intervalMs;
    std::lock_guard lock(mLedWalkLock);
    if (!mLedTestRunning.load()) {
        // The join is required: assigning a new thread to a joinable std::thread calls
        // std::terminate.
        if (mLedWalk.joinable()) mLedWalk.join();  // a walk that ended by itself
        // -1 makes the walk take its range from the board info.
        mLedTestFirst = -1;
        mLedTestLast = -1;
        mLedWalkStop = false;
        mLedTestRunning = true;
        mLedWalk = std::thread([this] { LedWalkThread(); });
    }
    return kDone;
}

void CKestrovaController::StopLedWalk() {
    std::lock_guard control(mLedTestControl);
    StopLedWalkLocked();
}

void CKestrovaController::StopLedWalkLocked() {
    // The stop flag is set under mLedWalkLock so the walker's predicate wait cannot miss it; it
    // stays set until the next start.
    std::unique_lock lock(mLedWalkLock);
    mLedWalkStop = true;
    mLedWalkWake.notify_all();
    // A walk thread stopping itself must not join itself.
    if (!mLedWalk.joinable() || mLedWalk.get_id() == std::this_thread::get_id()) return;
    // The thread is moved out and the lock dropped before joining, because the walker needs
    // mLedWalkLock to leave its wait.
    std::thread walk = std::move(mLedWalk);
    lock.unlock();
    walk.join();
}

bool CKestrovaController::WaitLedWalkStop(std::chrono::milliseconds interval) {
    std::unique_lock lock(mLedWalkLock);
    // True when the stop flag was set, false when the interval ran out.
    return mLedWalkWake.wait_for(lock, interval, [this] { return mLedWalkStop; });
}

void CKestrovaController::LedWalkThread() {
    // Board info is read from the published record or the EEPROM when none is held yet.
    if (GetBoardInfo().szProduct.empty()) ReadBoardInfo(false);
    const BoardInfo info = GetBoardInfo();
    int first = mLedTestFirst;
    int last = mLedTestLast;
    if ((info.dwFeatures & BoardInfo::kFeatureLeds) != 0) {
        ClearLeds();
        if (first == -1) first = info.firstLed;
        if (last == -1) last = info.lastLed;
    }
    // The walk needs the LED feature and 1 <= first <= last <= 256; otherwise the loop body never
    // runs.
    const bool usable = (info.dwFeatures & BoardInfo::kFeatureLeds) != 0 && first >= 1 && last >= first && last <= 256;
    int lit = 0;
    bool stopped = false;
    for (int current = first; usable;) {
        // The previous LED is turned off before the next one is lit, so a range of 1 to 3 lights
        // 1, 2, 3, 1 and so on; with first equal to last the one LED stays lit.
        if (lit != 0 && lit != current && SetLed(lit, false, true) != kDone) break;
        if (SetLed(current, true, true) != kDone) break;
        lit = current;
        mLedTestLastLit = current;
        current = current == last ? first : current + 1;
        // The interval is reloaded at each step.
        stopped = WaitLedWalkStop(std::chrono::milliseconds(mLedTestInterval.load()));
        if (stopped) break;
    }
    // The last LED lit is turned off whether the walk was stopped or failed.
    if (lit != 0) SetLed(lit, false, true);
    // A walk that failed or had nothing to walk ends the test by itself.
    if (!stopped) mTestMode = false;
    // Cleared last, so a start sees the walk as ended only after its LEDs are off, then joins it.
    mLedTestRunning = false;
}

// ---- shutdown ----

void CKestrovaController::Shutdown() {
    // Cleared first so a read loop on another thread ends after its current read.
    mReading = false;
    StopLedWalk();
    // LEDs are turned off only while the layer still lists the board.
    if (DeviceIsKnown()) EnableLeds(false);
    StopSwitchThread();
    mSwitchesEnabled = false;
    // mInfoLock is held while both named objects are released.
    std::lock_guard lock(mInfoLock);
    mIicMutex.reset();
    mSharedInfo.reset();
}

}  // namespace device
