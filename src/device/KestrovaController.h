#pragma once

#include "device/BoardInfo.h"
#include "device/IOWarrior.h"
#include "device/ReportClass.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {
class NamedEvent;
class NamedMutex;
class NamedSharedMemory;
}  // namespace platform

namespace device {

// Called on the switch read thread for each changed switch: (serial number,
// switch number 1..128, state 0 or 1, user value) → 1 to go on; 0 also ends
// the thread. Switch 0 with state 0 is the start call.
using SwitchCallback = std::function<int(const char* serial, int switchNumber, int state, void* user)>;

// One opened board as the program sees it: its modes, the LED rows and port
// levels last written, its identity record, and every report it exchanges.
class CKestrovaController : public IOWarrior {
public:
    // Output results.
    static constexpr int kDone = 0;
    static constexpr int kFailed = -1;
    static constexpr int kRefusedTestMode = -2;
    static constexpr int kLedsOff = -3;

    // Reports kept for the classes nothing reads (and for the others while
    // nobody waits for them); the oldest is dropped beyond this.
    static constexpr std::size_t kUnreadQueueLimit = 16;
    static constexpr std::size_t kReadQueueLimit = 128;
    // How long a reply (I2C, pin levels) is waited for. A board answers
    // within a few milliseconds; one that is present but silent must not
    // hold the controller lock, and with it identification, for ever.
    static constexpr int kReplyWaitMs = 1000;

    CKestrovaController(DeviceAccessLayer& layer, BoardHandle handle, bool borrowed = true);
    ~CKestrovaController() override;

    // ---- transfers ----
    // Bytes written, or -1 after a caught fault.
    int Write(int interfaceIndex, const std::uint8_t* report, std::size_t length);
    // 8 when a report of `reportClass` was delivered (its first `length`
    // bytes copied when `buffer` is given); 0 on time-out (for class 4 the
    // board's read time-out, for the reply classes kReplyWaitMs), with
    // ERROR_TIMEOUT; the failing byte count otherwise; -1 after a caught
    // fault. The caller holds the controller lock.
    int ReadWithQueue(int reportClass, int interfaceIndex, std::uint8_t* buffer, std::size_t length);
    // Reports of a class kept for a later ReadWithQueue.
    std::size_t QueuedReportCount(int reportClass);

    // ---- LED matrix, 7-segment digits, ports ----
    bool EnableLeds(bool on);
    bool AreLedsEnabled() const { return mLedsEnabled.load(); }
    // A column value of -1 keeps the cached byte.
    int WriteLedRow(int row, int c0, int c1, int c2, int c3, bool force);
    int SetLed(int number, bool on, bool force);
    int SetAllLeds(bool on);
    int ClearLeds();
    int WriteDisplay(int firstColumn, const std::string& text, int width, int justification, char pad);
    bool SetPortBit(int port, int bit, bool on);
    bool SetAllPorts(bool on);
    bool ReadPinState(std::uint8_t* p0, std::uint8_t* p1 = nullptr, std::uint8_t* p2 = nullptr,
                      std::uint8_t* p3 = nullptr);

    // ---- LED walk test ----
    int StartLedTest(int mode, int intervalMs);
    int StopLedTest() { return StartLedTest(0, 500); }
    bool IsLedTestRunning() const { return mLedTestRunning.load(); }
    bool IsTestMode() const { return mTestMode.load(); }
    // The LED lit last by the walk (0 before the first).
    int LastLedTestLed() const { return mLedTestLastLit.load(); }

    // ---- switch input ----
    bool EnableSwitches(bool on, SwitchCallback callback, void* user, bool wide);
    bool DisableSwitches() { return EnableSwitches(false, {}, nullptr, false); }
    void RequestSwitchRefresh();
    bool AreSwitchesEnabled() const { return mSwitchesEnabled.load(); }
    bool IsSwitchThreadRunning() const { return mSwitchThreadRunning.load(); }
    int SwitchMode() const { return mSwitchMode.load(); }

    // ---- identification ----
    bool EnableIic(bool on);
    bool IsIicEnabled();
    int WriteIic(const std::uint8_t* request);
    int ReadIicReply(std::uint8_t* buffer);
    bool ReadEeprom(int chip, std::uint8_t address, std::uint8_t* b0, std::uint8_t* b1 = nullptr,
                    std::uint8_t* b2 = nullptr, std::uint8_t* b3 = nullptr);
    bool ReadBoardInfo(bool force);
    bool GetBoardProduct(std::uint8_t* high, std::uint8_t* low, int chip, bool force);
    BoardInfo GetBoardInfo() const;

    void Shutdown();

    // The name of one of this board's named objects: "%X-%s:%s".
    std::string ObjectName(const char* suffix);

    // The controller lock: held by the switch read thread during a frame and
    // by every EEPROM or pin-state exchange.
    std::recursive_mutex& Lock() { return mLock; }

private:
    // Sends one report built from `bytes` (zero-filled to the interface's
    // length); false with the write error translated when not all went out.
    bool Send(int interfaceIndex, std::initializer_list<std::uint8_t> bytes);
    std::uint32_t TranslateWriteError();
    std::uint32_t TranslateReadError();
    int ReadWithQueueUnguarded(int reportClass, int interfaceIndex, std::uint8_t* buffer, std::size_t length);
    void ClearQueue(int reportClass);

    int WriteLedRowLocked(int row, const std::array<int, 4>& columns, bool force);
    int WriteAllRows(std::uint8_t value);
    bool SendPorts(const std::array<int, 4>& levels);

    void StopLedWalk();
    void StopLedWalkLocked();  // the caller holds mLedTestControl
    void LedWalkThread();
    bool WaitLedWalkStop(std::chrono::milliseconds interval);

    // False when no thread could be started.
    bool StartSwitchThread(SwitchCallback callback, void* user);
    void StopSwitchThread();
    void SwitchReadThread(SwitchCallback callback, void* user, std::shared_ptr<platform::NamedEvent> startEvent);
    struct WatcherState;
    static void RefreshWatcher(std::string serial, std::shared_ptr<WatcherState> state);

    bool ReadBoardInfoFromEeprom(BoardInfo& info);
    bool PublishedBoardInfo();
    void PublishBoardInfo(const BoardInfo& info);

    // Switch input (see the switch read thread).
    std::atomic<bool> mSwitchThreadRunning{false};
    std::array<std::uint16_t, 8> mPreviousFrame{};  // touched by the switch read thread only, once it runs
    // Switches turned off and on from the thread's own callback: what the
    // thread goes on with. Touched by the switch read thread only.
    struct SwitchRestart {
        SwitchCallback callback;
        void* user;
    };
    std::optional<SwitchRestart> mSwitchRestart;

    // LED walk test.
    std::atomic<int> mLedTestInterval{500};
    int mLedTestFirst = -1;
    int mLedTestLast = -1;
    std::thread mLedWalk;
    std::atomic<bool> mLedTestRunning{false};
    std::atomic<int> mLedTestLastLit{0};
    std::mutex mLedTestControl;  // held through a whole start or stop of the walk: one at a time
    std::mutex mLedWalkLock;  // guards mLedWalkStop and the start and stop of mLedWalk
    std::condition_variable mLedWalkWake;
    bool mLedWalkStop = false;

    // Identity; see mInfoLock.
    BoardInfo mBoardInfo;

    std::thread mSwitchThread;

    // The controller lock (see Lock()); also guards mQueues.
    std::recursive_mutex mLock;

    std::atomic<bool> mTestMode{false};
    std::atomic<bool> mSwitchesEnabled{false};
    std::atomic<bool> mLedsEnabled{false};

    std::mutex mOutputLock;  // guards mLedRows and mPorts, held from comparing a row or port to sending it
    std::array<std::array<std::uint8_t, 4>, 8> mLedRows{};
    std::array<int, 4> mPorts{-1, -1, -1, -1};

    std::atomic<int> mSwitchMode{0};
    std::array<std::deque<std::array<std::uint8_t, 8>>, kReportClassCount + 1> mQueues;  // index = class
    std::atomic<bool> mReading{false};

    mutable std::mutex mInfoLock;  // guards mBoardInfo, mIicMutex, mSharedInfo and mProductPairs
    std::unique_ptr<platform::NamedMutex> mIicMutex;
    std::array<std::array<int, 2>, 8> mProductPairs;
    std::unique_ptr<platform::NamedSharedMemory> mSharedInfo;
};

}  // namespace device
