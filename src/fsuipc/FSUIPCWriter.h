#pragma once

#include "fsuipc/FSUIPCResult.h"
#include "fsuipc/KeyTable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace common {
class IStatusSink;
}

namespace fsuipc {

class CKestrovaFSUIPC;

// Key phases of key scripts.
enum KeyPhase : std::uint32_t {
    PressAndRelease = 0,
    DownOnly = 1,
    UpOnly = 2,
};

constexpr std::uint32_t kKeyDownMessage = 0x100;
constexpr std::uint32_t kKeyUpMessage = 0x101;
constexpr std::uint32_t kPressAndReleaseMessage = 0xFFFFFFFF;

// The input side's link to the simulator: read-modify-write operations on
// offsets for switch actions, and keystrokes sent as FSUIPC keyboard records.
// Every operation returns 0 when it went through, -1 when no link object could
// be made or the simulator did not take it. A read-modify-write whose read
// failed writes nothing. An exchange that fails because the simulator went
// away (the failed send closed the link) is sent once more on a reopened
// link, so the first action after a simulator restart is not lost; when that
// fails too, the failure goes to the status line.
//
// The boards' switch threads and the GUI thread share one link, so each
// operation, from EnsureConnected to its last exchange, holds the writer's
// lock, except for the pauses (between the two writes of SetValueThenZero and
// SetBitThenReset, and a key script's DELAY): one board's pause never holds
// back another board.
class CFSUIPCWriter {
public:
    // The longest pause one action takes between its two writes (30 s).
    static constexpr std::int32_t kMaxPauseMs = 30000;
    // The program ends: pauses and exchanges with the simulator under way and
    // later ones end at once, in every writer, until ResumeWaiting.
    static void StopWaiting();
    static void ResumeWaiting();
    // A pause of any action (also the keystroke engine's DELAY): at most
    // kMaxPauseMs, and over at once while the program ends.
    static void PauseFor(std::chrono::milliseconds duration);

    // `status` (may be null, must outlive the writer) receives the failures.
    explicit CFSUIPCWriter(common::IStatusSink* status = nullptr);
    virtual ~CFSUIPCWriter();
    CFSUIPCWriter(const CFSUIPCWriter&) = delete;
    CFSUIPCWriter& operator=(const CFSUIPCWriter&) = delete;

    // Makes the link object when there is none and reopens a closed link.
    int EnsureConnected();
    bool HasLink() const;
    bool IsConnected() const;

    // `readOffset` -1 reads the value from `offset` itself.
    int Increment(std::uint32_t offset, std::uint32_t type, std::int32_t step, std::int32_t limit,
                  std::int32_t readOffset = -1);
    int Decrement(std::uint32_t offset, std::uint32_t type, std::int32_t step, std::int32_t limit);
    int SetValue(std::uint32_t offset, std::uint32_t type, std::int32_t value);
    int SetValueThenZero(std::uint32_t offset, std::uint32_t type, std::int32_t value, std::int32_t pauseMs);
    int SetBit(std::uint32_t offset, std::uint32_t type, std::int32_t bit);
    int ClearBit(std::uint32_t offset, std::uint32_t type, std::int32_t bit);
    int ToggleBit(std::uint32_t offset, std::uint32_t type, std::int32_t bit);
    int SetBitThenReset(std::uint32_t offset, std::uint32_t type, std::int32_t bit, std::int32_t pauseMs);

    // One keyboard record (or, for message 0xFFFFFFFF, a key-down and a key-up) at 0x3200.
    int PostKeyMessage(std::uint8_t virtualKey, std::uint32_t message, bool extended);
    // Phase 0 press and release, 1 down only, 2 up only; any other phase sends nothing.
    int SendKey(std::uint8_t virtualKey, std::uint32_t phase);
    // Types a key script ("abc<SHIFT>x</SHIFT><DELAY>2</DELAY>").
    int SendKeyScript(std::string_view script);

    // The module loading messages, shown from the GUI thread through the same link.
    FSUIPCResult DisplayText(std::string_view text, int seconds, bool negate);

private:
    bool EnsureConnectedLocked();
    // Runs `exchange` (one or more requests ending in a Process); when it
    // failed and the failed send closed the link, reopens it and runs it once more.
    FSUIPCResult Exchange(const std::function<FSUIPCResult()>& exchange);
    // 0, or -1 with the failure posted to the status line.
    int Outcome(FSUIPCResult result, std::uint32_t offset);
    int ChangeByStep(std::uint32_t offset, std::uint32_t type, std::int32_t step, std::int32_t limit,
                     std::uint32_t readOffset, bool up);
    enum class BitChange { Set, Clear, Toggle };
    int ChangeBit(std::uint32_t offset, std::uint32_t type, std::int32_t bit, BitChange change);
    FSUIPCResult WriteRaw(std::uint32_t offset, std::uint32_t type, std::uint64_t raw);
    FSUIPCResult WriteNumber(std::uint32_t offset, std::uint32_t type, std::int32_t value);
    FSUIPCResult PostKeyMessageLocked(std::uint8_t virtualKey, std::uint32_t message, bool extended);
    FSUIPCResult SendKeyLocked(std::uint8_t virtualKey, std::uint32_t phase);

    common::IStatusSink* mStatus;  // not owned; may be null
    KeyTable mKeyTable;  // the writer's own copy; read only after construction
    // Guards mLink and the request area behind it for one whole operation;
    // pauses are taken without it.
    mutable std::mutex mLock;
    std::unique_ptr<CKestrovaFSUIPC> mLink;
};

}  // namespace fsuipc
