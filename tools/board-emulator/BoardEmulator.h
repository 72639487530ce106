#pragma once

#include "board-emulator/EepromImage.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace boardemu {

// What the board shows on the bus.
struct BoardIdentity {
    std::uint16_t vendorId = 0x07C0;
    std::uint16_t productId = 0x03EA;
    std::u16string serial = u"00001A2B";
    std::uint16_t version = 0x1020;
};

// Where switch 1..128 sits in the eight matrix words: switches 1..64 in the
// low bytes, 65..128 in the high bytes.
struct SwitchPosition {
    std::size_t word;
    std::uint16_t mask;
};
constexpr SwitchPosition SwitchPositionOf(int number) {
    const int index = number - 1;
    const int bit = index % 8 + (index >= 64 ? 8 : 0);
    return {static_cast<std::size_t>((index % 64) / 8), static_cast<std::uint16_t>(1u << bit)};
}

// What a served board does wrong, as `ksv-board fault` sets it.
enum class BoardFault {
    None,     // answers as it should
    Silent,   // takes every request and answers nothing
    Garbage,  // answers every request with a report no class knows
};

// "none", "silent", "garbage"; false for any other text.
bool ParseBoardFault(const std::string& text, BoardFault& fault);
const char* BoardFaultName(BoardFault fault);

// One board's firmware as far as the host can see it: two HID interfaces
// (5-byte reports on interface 0, 8-byte reports on interface 1), the
// EEPROM of I2C chip 1, the LED matrix, four output ports and the switch
// matrix with its frames. The "world" side (switches, faults) is driven by
// whoever owns the object; the "host" side is what a USB transport calls.
// Every member function may be called from any thread.
class BoardEmulator {
public:
    static constexpr int kInterfaces = 2;
    static constexpr std::size_t kMaxPendingReports = 1024;  // the rest is lost, as on a bus nobody polls

    BoardEmulator(BoardIdentity identity, const EepromImage& eeprom);
    BoardEmulator(const BoardEmulator&) = delete;
    BoardEmulator& operator=(const BoardEmulator&) = delete;

    const BoardIdentity& Identity() const { return mIdentity; }
    // Input and output reports have the same length on each interface.
    static std::size_t ReportLength(int interfaceIndex) { return interfaceIndex == 0 ? 5 : 8; }

    // ---- host side ----
    // Takes one output report; bytes taken, or -1 when unplugged or the
    // interface or length is wrong.
    int HostWrite(int interfaceIndex, const std::uint8_t* report, std::size_t length);
    // Delivers the next input report; its length, 0 when none came within
    // `timeout` (negative: no limit) or `cancel` is set, -1 when unplugged or
    // the buffer is short.
    int HostRead(int interfaceIndex, std::uint8_t* buffer, std::size_t length, std::chrono::milliseconds timeout,
                 const std::atomic<bool>* cancel = nullptr);
    // Ends every waiting HostRead now (they return 0); set the reader's
    // `cancel` flag first so that a read about to start ends too.
    void WakeReaders();

    // ---- world side ----
    // Switch 1..128 closed (bit set) or open; a scanning board sends a frame.
    void SetSwitch(int number, bool closed);
    // Sets the whole matrix at once (one frame).
    void SetMatrix(const std::array<std::uint16_t, 8>& words);
    // Sends the reports with the given ids (19, 1A, 1B, 1C) built from the
    // current matrix, or any other report of interface 1 as given.
    void SendFrameReports(const std::vector<std::uint8_t>& ids);
    void InjectInputReport(int interfaceIndex, const std::vector<std::uint8_t>& report);

    // ---- scripted faults ----
    void SetUnplugged(bool unplugged);    // reads and writes fail
    void SetStalled(bool stalled);        // no input reports at all
    // Answers `count` more I2C requests, then stalls (a board that dies in
    // the middle of an EEPROM read).
    void StallAfterIicReplies(int count);
    // Every input report from now on carries an id no report class knows.
    void SetGarbage(bool garbage);
    // Silent = stalled, Garbage = garbage, None = neither.
    void SetFault(BoardFault fault);
    BoardFault Fault() const;
    void SetIicFailure(bool failing);     // I2C replies carry the failure bit
    void SendGarbage(int count);          // reports with ids no class knows
    void SendUnreadClassReport();         // a report of a class the host keeps but never reads

    // ---- observation ----
    std::size_t OutputReportCount(int interfaceIndex) const;
    std::vector<std::vector<std::uint8_t>> OutputReports(int interfaceIndex) const;
    void ClearOutputLog();
    std::size_t PendingInputReports(int interfaceIndex) const;
    // Host reads waiting for a report: the host has dealt with all it got.
    int WaitingHostReads(int interfaceIndex) const;
    bool IicMode() const;
    bool LedMode() const;
    int SwitchMode() const;
    std::array<std::uint8_t, 4> LedRow(int row) const;
    bool LedOn(int row, int column) const;
    std::array<std::uint8_t, 4> PortLevels() const;
    EepromImage Eeprom() const;

private:
    void HandleInterface0(const std::uint8_t* report);
    void HandleInterface1(const std::uint8_t* report);
    void HandleIicSelect(const std::uint8_t* report);
    void HandleIicRead(const std::uint8_t* report);
    void QueueInput(int interfaceIndex, std::vector<std::uint8_t> report);
    // False when the board stalls instead of answering this I2C request.
    bool TakeIicReply();
    std::vector<std::uint8_t> FrameReport(std::uint8_t id) const;
    void QueueFrame();
    std::vector<std::uint8_t> Reply(std::uint8_t id) const;

    const BoardIdentity mIdentity;

    mutable std::mutex mMutex;  // guards every field below
    std::condition_variable mInputArrived;
    std::array<std::deque<std::vector<std::uint8_t>>, kInterfaces> mInput;
    std::array<std::vector<std::vector<std::uint8_t>>, kInterfaces> mOutputLog;
    std::uint64_t mWakeGeneration = 0;
    std::array<int, kInterfaces> mWaitingReads{};

    EepromImage mEeprom;
    bool mIicMode = false;
    bool mIicAddressValid = false;
    std::uint8_t mIicAddress = 0;
    bool mLedMode = false;
    std::array<std::array<std::uint8_t, 4>, 8> mLeds{};
    std::array<std::uint8_t, 4> mPorts{0xFF, 0xFF, 0xFF, 0xFF};
    int mSwitchMode = 0;
    std::array<std::uint16_t, 8> mMatrix{};

    bool mUnplugged = false;
    bool mStalled = false;
    bool mGarbage = false;
    int mIicRepliesLeft = -1;  // -1: no limit
    bool mIicFailure = false;
};

}  // namespace boardemu
