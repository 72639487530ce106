/*
 * Carries out switch actions and keystrokes on one simulator link shared by several threads. Each
 * public operation takes mLock, makes or reopens the link through EnsureConnectedLocked, and runs
 * its requests through Exchange, which retries once on a reopened link when a failed send closed
 * it. Outcome then turns the result into 0 or -1. Read-modify-write actions read the offset,
 * compute in the type's width and write back. Keystrokes go as three-word records to the key
 * message offset. Two-step actions and script delays release the lock while they pause on a
 * process-wide gate, which StopWaiting opens for every writer at once.
 */
#include "FSUIPCWriter.h"

#include "common/StatusSink.h"
#include "fsuipc/KestrovaFSUIPC.h"
#include "fsuipc/ServerLink.h"
#include "fsuipc/KeyCodes.h"
#include "fsuipc/OffsetType.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace fsuipc {

namespace {

using Guard = std::lock_guard<std::mutex>;

// The pause between the two writes of "then zero" / "then reset" is taken
// without the lock: each write is one whole exchange on the link, and other
// boards' switches must not wait for this board's pause.
// A pause is cut short when the program ends, and no single pause is
// longer than kMaxPauseMs (a stored value of days is a slip, not a wish).
struct PauseGate {
    // Set by StopWaiting and cleared by ResumeWaiting; while it is set, every wait in PauseFor
    // ends at once.
    std::mutex mutex;  // guards cut
    std::condition_variable changed;
    bool cut = false;
};

// One gate per process, made on first use, so StopWaiting reaches the pauses of every writer.
PauseGate& Gate() {
    static PauseGate gate;
    return gate;
}

// The caller must hold `guard`. It is released for the pause and taken again before returning, so
// the link may have changed meanwhile, and the callers run EnsureConnectedLocked again. A zero or
// negative pause keeps the lock and returns at once.
void PauseUnlocked(std::unique_lock<std::mutex>& guard, std::int32_t pauseMs) {
    if (pauseMs <= 0) return;
    guard.unlock();
    CFSUIPCWriter::PauseFor(std::chrono::milliseconds(pauseMs));
    guard.lock();
}

// Sizes of 8 and up take all 64 bits, because shifting 1 by 64 is undefined. Size 2 gives 0xFFFF
// and size 1 gives 0xFF.
std::uint64_t WidthMask(std::uint32_t size) { return size >= 8 ? ~0ULL : (1ULL << (8 * size)) - 1; }

// `size` must be at most 8; the bytes beyond it stay zero.
std::uint64_t LoadRaw(const std::uint8_t* buffer, std::uint32_t size) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, buffer, size);  // little-endian host, as the wire
    return raw;
}

// The value as the bit tests see it: signed types sign-extended.
std::uint32_t BitView(std::uint32_t type, const std::uint8_t* buffer) {
    // Only the low 32 bits are kept. For a signed byte holding 0x80 the view is 0xFFFFFF80.
    const std::uint64_t raw = LoadRaw(buffer, OffsetTypeSize(type));
    switch (type) {
    case OffsetShortInt:
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(raw)));
    case OffsetSmallInt:
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(raw)));
    default:
        return static_cast<std::uint32_t>(raw);
    }
}

// The range test needs the integer codes to run without a gap from OffsetByte to OffsetLongInt.
bool IsIntegerType(std::uint32_t type) { return type >= OffsetByte && type <= OffsetLongInt; }

// 2 to the power `bit` as a 32-bit integer; bits outside 0..31 give no mask.
std::uint32_t BitMask(std::int32_t bit) { return bit >= 0 && bit < 32 ? 1u << bit : 0u; }

// Seconds of a DELAY token in milliseconds, kept within the int range.
std::int32_t DelayMilliseconds(const std::string& seconds) {
    // Text that is not a number parses as 0 and gives no pause; "2" gives 2000.
    const long long value = std::strtoll(seconds.c_str(), nullptr, 10);
    if (value <= 0) return 0;
    // From 2147483 seconds on, the result is pinned to the int maximum, so the multiplication by
    // 1000 cannot overflow. PauseFor later caps it at kMaxPauseMs.
    return value >= 2147483LL ? 2147483647 : static_cast<std::int32_t>(value * 1000);
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    // `at` must not exceed text.size(), so the subtraction cannot wrap. Characters go to toupper
    // as unsigned char, since a negative char there is undefined behaviour.
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[at + i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    // Linear scan from `from`; gives npos when the needle is longer than what remains.
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (StartsWithNoCase(text, at, needle)) return at;
    }
    return std::string_view::npos;
}

std::uint8_t VirtualKeyOf(char character) {
    // Keeps only the low byte of VirtualKeyFromChar's result, so any flag bits above it are
    // dropped. An unmapped character (0xFFFF) becomes 0xFF.
    return static_cast<std::uint8_t>(VirtualKeyFromChar(character) & 0xFF);
}

}  // namespace

// Abandons link exchanges first, then sets the gate and wakes every waiting pause. The flag stays
// set, so pauses that start later also return at once.
void CFSUIPCWriter::StopWaiting() {
    ServerLink::AbandonExchanges();
    PauseGate& gate = Gate();
    std::lock_guard lock(gate.mutex);
    gate.cut = true;
    gate.changed.notify_all();
}

void CFSUIPCWriter::PauseFor(std::chrono::milliseconds duration) {
    if (duration <= std::chrono::milliseconds::zero()) return;
    PauseGate& gate = Gate();
    std::unique_lock lock(gate.mutex);
    // The predicate ends the wait at once when cut is already set and absorbs spurious wakeups. A
    // request of 60000 ms waits at most 30000 ms.
    gate.changed.wait_for(lock, std::min<std::chrono::milliseconds>(duration, std::chrono::milliseconds(kMaxPauseMs)),
                          [&gate] { return gate.cut; });
}

// Clears the flag without notifying, since waits only end on the flag becoming true.
void CFSUIPCWriter::ResumeWaiting() {
    ServerLink::ResumeExchanges();
    PauseGate& gate = Gate();
    std::lock_guard lock(gate.mutex);
    gate.cut = false;
}

CFSUIPCWriter::CFSUIPCWriter(common::IStatusSink* status) : mStatus(status), mKeyTable(BuildKeyTable()) {
    // The new link object tries to open itself in its constructor. A failed open leaves a closed
    // link for later calls to reopen.
    EnsureConnectedLocked();  // no other thread can see the writer yet
}

CFSUIPCWriter::~CFSUIPCWriter() = default;

bool CFSUIPCWriter::EnsureConnectedLocked() {
    // Returns false only when the link object cannot be allocated. A failed Open still returns
    // true, and the exchange that follows reports the failure.
    if (!mLink) {
        try {
            mLink = std::make_unique<CKestrovaFSUIPC>(0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // The constructor has just tried Open, so no second attempt is made here.
        return true;
    }
    if (!mLink->IsOpen()) mLink->Open();
    return true;
}

FSUIPCResult CFSUIPCWriter::Exchange(const std::function<FSUIPCResult()>& exchange) {
    const FSUIPCResult result = exchange();
    // A failure that leaves the link open is passed through unchanged. Only a failure whose send
    // closed the link earns the one retry.
    if (result == FSUIPC_ERR_OK || mLink->IsOpen()) return result;
    // The send found the simulator gone; a restarted one takes it on a new link.
    if (!mLink->Open()) return mLink->LastResult();
    // The whole lambda runs again, so a read-modify-write reads the value afresh before it writes.
    return exchange();
}

int CFSUIPCWriter::Outcome(FSUIPCResult result, std::uint32_t offset) {
    if (result == FSUIPC_ERR_OK) return 0;
    if (mStatus != nullptr) {
        char text[160];
        // snprintf cuts a longer text to the 160-byte buffer.
        std::snprintf(text, sizeof text, "FSUIPC action on offset 0x%04X failed: %s", offset, ResultText(result));
        mStatus->PostStatusText(common::kStatusError, text);
    }
    return -1;
}

int CFSUIPCWriter::EnsureConnected() {
    Guard guard(mLock);
    return EnsureConnectedLocked() ? 0 : -1;
}

bool CFSUIPCWriter::HasLink() const {
    Guard guard(mLock);
    return mLink != nullptr;
}

bool CFSUIPCWriter::IsConnected() const {
    Guard guard(mLock);
    return mLink && mLink->IsOpen();
}

FSUIPCResult CFSUIPCWriter::WriteRaw(std::uint32_t offset, std::uint32_t type, std::uint64_t raw) {
    std::uint8_t buffer[8];
    // Copies all 8 bytes. On the little-endian host the first OffsetTypeSize bytes are the
    // low-order ones, and those are what get written.
    std::memcpy(buffer, &raw, sizeof buffer);
    return mLink->WriteAndProcess(offset, OffsetTypeSize(type), buffer);
}

// The value in the type's width; Float64 takes it as an unsigned 32-bit number.
FSUIPCResult CFSUIPCWriter::WriteNumber(std::uint32_t offset, std::uint32_t type, std::int32_t value) {
    if (type == OffsetFloat64) {
        // A value of -1 becomes 4294967295.0 here.
        const double number = static_cast<std::uint32_t>(value);
        return mLink->WriteAndProcess(offset, sizeof number, &number);
    }
    // Example: a 2-byte type with value -1 writes 0xFFFF.
    return WriteRaw(offset, type, static_cast<std::uint32_t>(value) & WidthMask(OffsetTypeSize(type)));
}

int CFSUIPCWriter::ChangeByStep(std::uint32_t offset, std::uint32_t type, std::int32_t step, std::int32_t limit,
                                std::uint32_t readOffset, bool up) {
    Guard guard(mLock);
    if (!EnsureConnectedLocked()) return -1;
    const std::uint32_t size = OffsetTypeSize(type);
    // Read, check and write run inside one Exchange, so a retry on a reopened link repeats the
    // read as well.
    const FSUIPCResult result = Exchange([&] {
        std::uint8_t buffer[8] = {};
        // Without the current value there is nothing sound to write.
        const FSUIPCResult read = mLink->ReadAndProcess(readOffset, size, buffer);
        if (read != FSUIPC_ERR_OK) return read;
        // The step is taken as unsigned 32-bit, so -1 becomes 4294967295.
        const double delta = static_cast<std::uint32_t>(step);
        const double current = CFSUIPC::ValueAsDouble(type, buffer);
        // Limit -1 means no limit. A step that would pass the limit writes nothing and counts as
        // success. With current 95, step 10 and limit 100, the 105 is not written and the value
        // stays 95; it is not clamped to 100.
        if (limit != -1) {
            if (up && current + delta > limit) return FSUIPC_ERR_OK;
            if (!up && current - delta < limit) return FSUIPC_ERR_OK;
        }
        if (type == OffsetFloat64) {
            const double next = up ? current + delta : current - delta;
            std::memcpy(buffer, &next, sizeof next);
        } else {
            // Integer types wrap within their width: a 1-byte value of 250 plus a step of 10 gives
            // 4.
            const std::uint64_t mask = WidthMask(size);
            const std::uint64_t amount = static_cast<std::uint32_t>(step) & mask;
            const std::uint64_t raw = LoadRaw(buffer, size);
            const std::uint64_t next = (up ? raw + amount : raw - amount) & mask;
            std::memcpy(buffer, &next, size);
        }
        return mLink->WriteAndProcess(offset, size, buffer);
    });
    return Outcome(result, offset);
}

int CFSUIPCWriter::Increment(std::uint32_t offset, std::uint32_t type, std::int32_t step, std::int32_t limit,
                             std::int32_t readOffset) {
    // Lets the new value be computed from a different offset than the one written.
    const std::uint32_t from = readOffset == -1 ? offset : static_cast<std::uint32_t>(readOffset);
    return ChangeByStep(offset, type, step, limit, from, true);
}

int CFSUIPCWriter::Decrement(std::uint32_t offset, std::uint32_t type, std::int32_t step, std::int32_t limit) {
    return ChangeByStep(offset, type, step, limit, offset, false);
}

int CFSUIPCWriter::SetValue(std::uint32_t offset, std::uint32_t type, std::int32_t value) {
    Guard guard(mLock);
    if (!EnsureConnectedLocked()) return -1;
    return Outcome(Exchange([&] { return WriteNumber(offset, type, value); }), offset);
}

int CFSUIPCWriter::SetValueThenZero(std::uint32_t offset, std::uint32_t type, std::int32_t value,
                                    std::int32_t pauseMs) {
    std::unique_lock guard(mLock);
    if (!EnsureConnectedLocked()) return -1;
    // The zero is written even when the first write failed. The first failure is the one reported.
    const FSUIPCResult first = Exchange([&] { return WriteNumber(offset, type, value); });
    PauseUnlocked(guard, pauseMs);
    // The lock was free during the pause, and another thread's failed send may have closed the
    // link, so it is reopened before the second write.
    if (!EnsureConnectedLocked()) return -1;
    const FSUIPCResult second = Exchange([&] { return WriteNumber(offset, type, 0); });
    return Outcome(first != FSUIPC_ERR_OK ? first : second, offset);
}

int CFSUIPCWriter::ChangeBit(std::uint32_t offset, std::uint32_t type, std::int32_t bit, BitChange change) {
    Guard guard(mLock);
    if (!EnsureConnectedLocked()) return -1;
    const std::uint32_t size = OffsetTypeSize(type);
    const FSUIPCResult result = Exchange([&] {
        std::uint8_t buffer[8] = {};
        // Without the current value a write would clear every other bit.
        const FSUIPCResult read = mLink->ReadAndProcess(offset, size, buffer);
        // Types that are not integers return the read result and write nothing.
        if (read != FSUIPC_ERR_OK || !IsIntegerType(type)) return read;

        // A bit outside 0..31 gives mask 0. Set and Toggle then write the value back unchanged,
        // and Clear writes nothing.
        const std::uint32_t mask = BitMask(bit);
        const bool isSet = (BitView(type, buffer) & mask) != 0;
        bool add = false;
        switch (change) {
        case BitChange::Set:
            if (isSet) return FSUIPC_ERR_OK;
            add = true;
            break;
        case BitChange::Clear:
            if (!isSet) return FSUIPC_ERR_OK;
            break;
        case BitChange::Toggle:
            add = !isSet;
            break;
        }
        const std::uint64_t widthMask = WidthMask(size);
        const std::uint64_t raw = LoadRaw(buffer, size);
        // The bit's state is known here, so adding or subtracting the mask sets or clears just
        // that bit. For example, raw 0x05 with bit 1 Set gives 0x07.
        return WriteRaw(offset, type, (add ? raw + mask : raw - mask) & widthMask);
    });
    return Outcome(result, offset);
}

int CFSUIPCWriter::SetBit(std::uint32_t offset, std::uint32_t type, std::int32_t bit) {
    return ChangeBit(offset, type, bit, BitChange::Set);
}

int CFSUIPCWriter::ClearBit(std::uint32_t offset, std::uint32_t type, std::int32_t bit) {
    return ChangeBit(offset, type, bit, BitChange::Clear);
}

int CFSUIPCWriter::ToggleBit(std::uint32_t offset, std::uint32_t type, std::int32_t bit) {
    return ChangeBit(offset, type, bit, BitChange::Toggle);
}

int CFSUIPCWriter::SetBitThenReset(std::uint32_t offset, std::uint32_t type, std::int32_t bit, std::int32_t pauseMs) {
    std::unique_lock guard(mLock);
    if (!EnsureConnectedLocked()) return -1;
    const std::uint32_t mask = BitMask(bit);
    // Unlike SetBit, this writes the bit's value alone, without a read. Bit 3 writes 8, clearing
    // every other bit, and the second write puts 0.
    const FSUIPCResult first = Exchange([&] {
        if (type == OffsetFloat64) {
            const double value = mask;  // the bit's value, then 0.0
            return mLink->WriteAndProcess(offset, sizeof value, &value);
        }
        return WriteRaw(offset, type, mask & WidthMask(OffsetTypeSize(type)));
    });
    PauseUnlocked(guard, pauseMs);
    // The link is reopened after the unlocked pause, as in SetValueThenZero.
    if (!EnsureConnectedLocked()) return -1;
    const FSUIPCResult second = Exchange([&] { return WriteNumber(offset, type, 0); });
    return Outcome(first != FSUIPC_ERR_OK ? first : second, offset);
}

FSUIPCResult CFSUIPCWriter::PostKeyMessageLocked(std::uint8_t virtualKey, std::uint32_t message, bool extended) {
    // A press and release sends a key-down record, then a key-up record, each as its own exchange.
    // The key-up goes with `extended` false, and the first failure is the one returned.
    if (message == kPressAndReleaseMessage) {
        const FSUIPCResult down = PostKeyMessageLocked(virtualKey, kKeyDownMessage, extended);
        const FSUIPCResult up = PostKeyMessageLocked(virtualKey, kKeyUpMessage, false);
        return down != FSUIPC_ERR_OK ? down : up;
    }
    // Adding 256 sets bit 8 of the scan value, which the shift below moves to bit 24 of the third
    // word.
    const std::uint32_t scan = ScanCodeFromVirtualKey(virtualKey) + (extended ? 256u : 0u);
    // The words follow the Windows keyboard-message layout: message, virtual key, then an lParam.
    // The lParam holds repeat count 1 and the scan code from bit 16 up. For key-up it also sets
    // the previous-state and transition bits (0xC0000000).
    const std::uint32_t record[3] = {
        message,
        virtualKey,
        (scan << 16) + (message == kKeyUpMessage ? 0xC0000001u : 1u),
    };
    return Exchange([&] { return mLink->WriteAndProcess(kOffsetKeyMessage, sizeof record, record); });
}

FSUIPCResult CFSUIPCWriter::SendKeyLocked(std::uint8_t virtualKey, std::uint32_t phase) {
    switch (phase) {
    case PressAndRelease:
        return PostKeyMessageLocked(virtualKey, kPressAndReleaseMessage, false);
    case DownOnly:
        return PostKeyMessageLocked(virtualKey, kKeyDownMessage, false);
    case UpOnly:
        return PostKeyMessageLocked(virtualKey, kKeyUpMessage, false);
    // Any other phase sends nothing and counts as success.
    default:
        return FSUIPC_ERR_OK;
    }
}

int CFSUIPCWriter::PostKeyMessage(std::uint8_t virtualKey, std::uint32_t message, bool extended) {
    Guard guard(mLock);
    if (!EnsureConnectedLocked()) return -1;
    return Outcome(PostKeyMessageLocked(virtualKey, message, extended), kOffsetKeyMessage);
}

int CFSUIPCWriter::SendKey(std::uint8_t virtualKey, std::uint32_t phase) {
    Guard guard(mLock);
    if (!EnsureConnectedLocked()) return -1;
    return Outcome(SendKeyLocked(virtualKey, phase), kOffsetKeyMessage);
}

int CFSUIPCWriter::SendKeyScript(std::string_view script) {
    std::unique_lock guard(mLock);
    if (!EnsureConnectedLocked()) return -1;
    FSUIPCResult failure = FSUIPC_ERR_OK;  // the first, reported once for the whole script
    auto note = [&failure](FSUIPCResult result) {
        if (failure == FSUIPC_ERR_OK) failure = result;
    };
    std::size_t i = 0;
    while (i < script.size()) {
        if (script[i] != '<') {
            // A plain character is pressed and released as one key, using the low byte of its
            // mapping.
            note(SendKeyLocked(VirtualKeyOf(script[i]), PressAndRelease));
            ++i;
            continue;
        }
        // A "</" opens an up tag, and the name starts after it.
        const bool upTag = StartsWithNoCase(script, i, "</");
        const std::size_t nameStart = i + (upTag ? 2 : 1);
        const std::size_t close = script.find('>', nameStart);
        if (close == std::string_view::npos) {
            // An unterminated token: pass over its opening and the character after it.
            i = nameStart + 1;
            continue;
        }
        std::string name(script.substr(nameStart, close - nameStart));
        // The key table is looked up with the upper-cased name.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        i = close + 1;
        const auto entry = mKeyTable.find(name);
        // An unknown name is skipped and nothing is sent.
        if (entry == mKeyTable.end()) continue;
        const KeyInfo& key = entry->second;

        if (key.code == kDelayCode) {
            // The closing tag is built from the upper-cased name and found without regard to case.
            // The text between the tags is the seconds count.
            const std::string closingTag = "</" + name + ">";
            const std::size_t end = FindNoCase(script, closingTag, i);
            if (end == std::string_view::npos) {
                ++i;  // no pause; the character after the token is passed over
                continue;
            }
            const std::string seconds(script.substr(i, end - i));
            // The lock is released during the delay so other boards' actions can run. The link is
            // then made sure of again.
            PauseUnlocked(guard, DelayMilliseconds(seconds));
            if (!EnsureConnectedLocked()) return -1;
            i = end + closingTag.size();
            continue;
        }
        // Only a held virtual key is split: its opening tag sends key-down and its closing tag
        // sends key-up. Any other key is pressed and released at either tag.
        const std::uint32_t phase =
            key.isVirtualKey == 0 || key.hold == 0 ? PressAndRelease : (upTag ? UpOnly : DownOnly);
        // The code of an entry that is not a virtual key is a character, mapped through
        // VirtualKeyOf.
        const std::uint8_t virtualKey = key.isVirtualKey ? key.code : VirtualKeyOf(static_cast<char>(key.code));
        note(SendKeyLocked(virtualKey, phase));
    }
    // Gives -1 when any key failed, and only the first failure is posted.
    return Outcome(failure, kOffsetKeyMessage);
}

FSUIPCResult CFSUIPCWriter::DisplayText(std::string_view text, int seconds, bool negate) {
    Guard guard(mLock);
    // No link object could be made; this is reported as not open, with no status post.
    if (!EnsureConnectedLocked()) return FSUIPC_ERR_NOTOPEN;
    return Exchange([&] { return mLink->DisplayText(text, seconds, negate); });
}

}  // namespace fsuipc
