// Board identification of CKestrovaController: I2C mode, EEPROM reads, the
// BoardInfo record and its publication to other controllers and processes.
#include "device/KestrovaController.h"

#include "platform/LastError.h"
#include "platform/NamedMutex.h"
#include "platform/NamedSharedMemory.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace device {

namespace {

using namespace std::chrono_literals;

constexpr const char* kIicMutexSuffix = "{42B78B09-C529-42c0-B5C5-8D9C65ADEE24}";
constexpr const char* kSharedInfoSuffix = "{B0BA7E7B-3E64-4bf7-ADB8-0B6C9D528DF6}";
// Prefix of the cross-process board lock name, followed by the board's serial number.
constexpr const char* kBoardLockPrefix = "GlobalLock:";

constexpr std::uint8_t kAddrRangeC = 0x63;
constexpr std::uint8_t kAddrFlagsLow = 0x65;
constexpr std::uint8_t kAddrRangeB = 0x67;
constexpr std::uint8_t kAddrRangeA = 0x69;
constexpr std::uint8_t kAddrLedRange = 0x7B;
constexpr std::uint8_t kAddrByte7F = 0x7F;
constexpr std::uint8_t kAddrProduct = 0x80;
constexpr std::uint8_t kAddrDate = 0x83;
constexpr std::uint8_t kAddrFlagsHigh = 0x90;

// A select (0x02) or read (0x03) reply with the top bit of its second byte set reports a failed
// transfer.
bool IsIicFailure(const std::uint8_t* reply) {
    return (reply[0] == 0x02 || reply[0] == 0x03) && (reply[1] & 0x80) != 0;
}

// last − first + 1, or 0 when the range's deciding end is 0.
std::int32_t Count(int first, int last, bool decidedByFirst) {
    // Count(5, 12, false) gives 8; Count(3, 0, false) gives 0 because the last end decides.
    const int decider = decidedByFirst ? first : last;
    return decider != 0 ? last - first + 1 : 0;
}

}  // namespace

// I2C mode counts as on whenever the named mutex exists, whichever controller or process created
// it.
bool CKestrovaController::IsIicEnabled() { return platform::NamedMutex::Exists(ObjectName(kIicMutexSuffix)); }

bool CKestrovaController::EnableIic(bool on) {
    // Turning on is skipped when the mode is on already; turning off always sends.
    if (on && IsIicEnabled()) return true;
    if (!Send(1, {0x01, static_cast<std::uint8_t>(on ? 1 : 0)})) return false;
    {
        std::lock_guard lock(mInfoLock);
        // The named mutex is created only after the board took the mode change; mIicMutex keeps it
        // until the mode is turned off or Shutdown.
        if (on) {
            mIicMutex = platform::NamedMutex::Create(ObjectName(kIicMutexSuffix), true);
        } else {
            mIicMutex.reset();
        }
    }
    // Replies left from before the switch would otherwise be taken as answers to the next request.
    ClearQueue(kReportClassIic);
    return true;
}

int CKestrovaController::WriteIic(const std::uint8_t* request) {
    if (!IsIicEnabled()) return -1;
    // The controller lock is recursive, so ReadEeprom can already hold it here.
    std::lock_guard lock(mLock);
    if (Write(1, request, 8) == 8) return 0;
    const auto error = static_cast<int>(TranslateWriteError());
    // Returns 0 only when all 8 bytes went out.
    return error != 0 ? error : -1;  // a request that did not go out is never a success
}

int CKestrovaController::ReadIicReply(std::uint8_t* buffer) {
    if (!IsIicEnabled()) return -1;
    std::lock_guard lock(mLock);
    // 0 only for a full reply without the failure bit; a reply with the bit set gives -1.
    if (ReadWithQueue(kReportClassIic, 1, buffer, 8) == 8) return IsIicFailure(buffer) ? -1 : 0;
    const auto error = static_cast<int>(TranslateReadError());
    return error != 0 ? error : -1;  // never report a missing reply as success
}

bool CKestrovaController::ReadEeprom(int chip, std::uint8_t address, std::uint8_t* b0, std::uint8_t* b1,
                                     std::uint8_t* b2, std::uint8_t* b3) {
    if (chip < 1 || chip > 8 || b0 == nullptr || !IsIicEnabled()) return false;
    std::lock_guard lock(mLock);
    // Chips 1 to 8 map to device address 0xA0 + 2 × (chip − 1), so chip 3 is 0xA4 and is read at
    // 0xA5.
    const auto device = static_cast<std::uint8_t>(0xA0 + 2 * (chip - 1));
    // The select request sets the EEPROM address; the controller lock keeps other exchanges from
    // slipping between it and the read.
    const std::uint8_t select[8] = {0x02, 0x82, device, address};
    std::uint8_t reply[8] = {};
    if (WriteIic(select) != 0 || ReadIicReply(reply) != 0 || reply[0] != 0x02) return false;

    std::uint8_t* outputs[4] = {b0, b1, b2, b3};
    // b0 is read plus the outputs that follow it without a gap: b0, b1, null, b3 reads 2 bytes and
    // leaves b3 alone.
    std::uint8_t count = 1;
    while (count < 4 && outputs[count] != nullptr) ++count;
    const std::uint8_t read[8] = {0x03, count, static_cast<std::uint8_t>(device + 1)};
    if (WriteIic(read) != 0 || ReadIicReply(reply) != 0 || reply[0] != 0x03) return false;
    // Data starts at reply byte 2.
    for (std::size_t i = 0; i < count; ++i) *outputs[i] = reply[2 + i];
    return true;
}

BoardInfo CKestrovaController::GetBoardInfo() const {
    std::lock_guard lock(mInfoLock);
    return mBoardInfo;
}

bool CKestrovaController::PublishedBoardInfo() {
    bool existed = false;
    // The record counts as published only when the shared memory already existed and holds a
    // product; one created by this call is dropped again.
    auto shared = platform::NamedSharedMemory::CreateOrOpen(ObjectName(kSharedInfoSuffix), BoardInfo::kRecordBytes,
                                                            &existed);
    if (!shared || !existed) return false;
    const BoardInfo published = BoardInfo::FromBytes(shared->Data());
    // A record caught between its creation and its filling is not published yet.
    if (published.szProduct.empty()) return false;
    std::lock_guard lock(mInfoLock);
    mBoardInfo = published;
    mSharedInfo = std::move(shared);
    return true;
}

void CKestrovaController::PublishBoardInfo(const BoardInfo& info) {
    std::lock_guard lock(mInfoLock);
    mBoardInfo = info;
    // The shared memory is opened once and kept; if it cannot be opened, only the local copy is
    // updated.
    if (!mSharedInfo) {
        mSharedInfo = platform::NamedSharedMemory::CreateOrOpen(ObjectName(kSharedInfoSuffix), BoardInfo::kRecordBytes);
    }
    if (mSharedInfo) {
        const auto bytes = info.ToBytes();
        mSharedInfo->Write(0, bytes.data(), bytes.size());
    }
}

bool CKestrovaController::ReadBoardInfo(bool force) {
    if (!force) {
        // An unforced read uses the held record, then a published one, before touching the EEPROM.
        if (!GetBoardInfo().szProduct.empty()) return true;
        if (PublishedBoardInfo()) return true;
    }
    {
        std::lock_guard lock(mInfoLock);
        // The published record is let go so that PublishBoardInfo reopens it for the new record.
        mSharedInfo.reset();
    }
    // The board lock: one reader of this board's EEPROM across processes.
    const std::string lockName = kBoardLockPrefix + GetSerialNumber();
    while (platform::NamedMutex::Exists(lockName)) std::this_thread::sleep_for(200ms);
    auto boardLock = platform::NamedMutex::Create(lockName, false);
    std::this_thread::sleep_for(5ms);

    // I2C mode is turned on and off here only when it was off; a mode left on by someone else
    // stays on.
    const bool wasOn = IsIicEnabled();
    if (!wasOn && !EnableIic(true)) return false;
    BoardInfo info = GetBoardInfo();
    const bool read = ReadBoardInfoFromEeprom(info);
    // Back off also after a failed read: left on, the mode's named mutex would
    // tell every later reader that someone else is in the middle of a read.
    if (!wasOn) EnableIic(false);
    if (!read) return false;
    PublishBoardInfo(info);
    return true;
}

bool CKestrovaController::ReadBoardInfoFromEeprom(BoardInfo& info) {
    std::uint8_t a = 0, b = 0, c = 0;
    if (!ReadEeprom(1, kAddrProduct, &a, &b)) return false;
    // Either product byte at 0xFF counts as a blank product, and both become 0xFF.
    const bool blankProduct = a == 0xFF || b == 0xFF;
    const std::uint8_t high = blankProduct ? 0xFF : a;
    const std::uint8_t low = blankProduct ? 0xFF : b;

    std::uint8_t f0 = 0, f1 = 0, f2 = 0, f3 = 0;
    if (!ReadEeprom(1, kAddrFlagsLow, &f0, &f1) || !ReadEeprom(1, kAddrFlagsHigh, &f2, &f3)) return false;
    // The four flag bytes form a little-endian word: f0 = 0x01, f1 = 0, f2 = 0x02, f3 = 0 give
    // 0x00020001. An all-0xFF EEPROM yields no features, so no ranges are read.
    std::uint32_t flags = f0 | (f1 << 8) | (f2 << 16) | (static_cast<std::uint32_t>(f3) << 24);
    if (flags == 0xFFFFFFFFu && high == 0xFF && low == 0xFF) flags = 0;  // an empty EEPROM

    int rangeA[2] = {0, 0}, leds[2] = {0, 0}, rangeB[2] = {0, 0}, rangeC[2] = {0, 0};
    auto readPair = [this](std::uint8_t address, int (&pair)[2]) {
        std::uint8_t first = 0, last = 0;
        if (!ReadEeprom(1, address, &first, &last)) return false;
        pair[0] = first;
        pair[1] = last;
        return true;
    };
    // Each range is read only when its feature bit is set; the others stay 0 and count 0.
    if ((flags & BoardInfo::kFeatureRangeA) && !readPair(kAddrRangeA, rangeA)) return false;
    if (flags & BoardInfo::kFeatureLeds) {
        if (!readPair(kAddrLedRange, leds)) return false;
        // An LED range of 1 to 0xFF, or a nonzero first with last 0, ends at 256: {1, 0xFF}
        // becomes LEDs 1 to 256, 256 of them.
        if ((leds[0] == 1 && leds[1] == 0xFF) || (leds[0] != 0 && leds[1] == 0)) leds[1] = 256;
    }
    if ((flags & BoardInfo::kFeatureRangeB) && !readPair(kAddrRangeB, rangeB)) return false;
    if ((flags & BoardInfo::kFeatureRangeC) && !readPair(kAddrRangeC, rangeC)) return false;

    std::uint8_t extra = 0;
    if (!ReadEeprom(1, kAddrByte7F, &extra) || !ReadEeprom(1, kAddrDate, &a, &b, &c)) return false;

    if (high == 0x33 && low == 0x1A) flags |= (1u << 16) | (1u << 17);
    // info is written only after every read succeeded, so a failed read leaves the caller's record
    // as it was.
    info.firstLed = leds[0];
    info.lastLed = leds[1];
    info.ledCount = Count(leds[0], leds[1], false);
    info.rangeAFirst = rangeA[0];
    info.rangeALast = rangeA[1];
    info.rangeACount = Count(rangeA[0], rangeA[1], false);
    info.rangeBFirst = rangeB[0];
    info.rangeBLast = rangeB[1];
    info.rangeBCount = Count(rangeB[0], rangeB[1], false);
    info.rangeCFirst = rangeC[0];
    info.rangeCLast = rangeC[1];
    // Range C alone is decided by its first end: a first of 0 gives a count of 0.
    info.rangeCCount = Count(rangeC[0], rangeC[1], true);

    char text[16];
    // Product as four hex digits: high 0x12 and low 0x34 give "1234"; a blank product gives
    // "FFFF".
    std::snprintf(text, sizeof text, "%.02X%.02X", high, low);
    info.szProduct = text;
    // a, b and c now hold the date bytes; a date is set only for a nonzero product with each byte
    // below 100, and 1, 2, 3 give "01/02/03".
    if (high != 0 && low != 0 && a < 100 && b < 100 && c < 100) {
        std::snprintf(text, sizeof text, "%.02d/%.02d/%.02d", a, b, c);
        info.szDate = text;
    }
    info.dwFeatures = flags;
    info.dwEepromByte7F = extra;
    return true;
}

bool CKestrovaController::GetBoardProduct(std::uint8_t* high, std::uint8_t* low, int chip, bool force) {
    if (high == nullptr || low == nullptr || chip < 1 || chip > 8) return false;
    // Chip 1's product comes from the board info; if that read fails, the direct EEPROM path below
    // is tried.
    if (chip == 1 && ReadBoardInfo(force)) {
        const unsigned product = ParseHex(GetBoardInfo().szProduct);
        *high = static_cast<std::uint8_t>(product >> 8);
        *low = static_cast<std::uint8_t>(product);
        return true;
    }
    const auto index = static_cast<std::size_t>(chip - 1);
    std::array<int, 2> cached;
    {
        std::lock_guard lock(mInfoLock);
        cached = mProductPairs[index];
    }
    // -1 marks a chip not read yet; mInfoLock is not held during the EEPROM read.
    if (force || cached[0] < 0) {
        const bool wasOn = IsIicEnabled();
        if (!wasOn && !EnableIic(true)) return false;
        std::uint8_t h = 0, l = 0;
        const bool read = ReadEeprom(chip, kAddrProduct, &h, &l);
        if (!wasOn) EnableIic(false);
        // A blank product byte fails and is not cached, so the next call reads the chip again.
        if (!read || h == 0xFF || l == 0xFF) return false;
        cached = {h, l};
        std::lock_guard lock(mInfoLock);
        mProductPairs[index] = cached;
    }
    *high = static_cast<std::uint8_t>(cached[0]);
    *low = static_cast<std::uint8_t>(cached[1]);
    return true;
}

}  // namespace device
