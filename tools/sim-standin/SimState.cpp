/*
 * Keeps the simulated offset space as a byte array, along with a bounded log of client writes,
 * counters of served exchanges, reads and writes, and the current fault. An optional store can
 * overlay reads and receive writes. Client writes pass through ClientWrite and are logged;
 * SetOffsets changes bytes for the control tool without logging them. The fault table maps each
 * fault to its command-line name for parsing, naming and listing.
 */
#include "SimState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace simstandin {

namespace {

constexpr std::uint32_t kFsuipcVersion = 0x19980005;  // the oldest version clients accept
constexpr std::uint32_t kSimVersion = 0xFADE000A;
constexpr std::uint32_t kLibraryVersionOffset = 0x330A;  // write-only: it overlays the signature's high half
constexpr std::uint32_t kKeyOffset = 0x3200;
constexpr std::uint32_t kTextOffset = 0x3380;

struct FaultEntry {
    Fault fault;
    const char* name;
};

// Table order is the order FaultNames prints:
// none|no-reply|bad-reply|unknown-id|wild-size|wild-destination.
constexpr FaultEntry kFaults[] = {
    {Fault::None, "none"},
    {Fault::NoReply, "no-reply"},
    {Fault::BadReply, "bad-reply"},
    {Fault::UnknownId, "unknown-id"},
    {Fault::WildSize, "wild-size"},
    {Fault::WildDestination, "wild-destination"},
};

std::uint32_t LoadU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// Splits a write into 12-byte groups of message, key and data words and ignores a trailing partial
// group. The scan code is bits 16 to 23 of data, and bit 24 marks an extended key, so data
// 0x01480001 reads scan=0x48 extended.
std::string DescribeKeys(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char part[96];
    for (std::size_t at = 0; at + 12 <= bytes.size(); at += 12) {
        const std::uint32_t message = LoadU32(&bytes[at]);
        const std::uint32_t key = LoadU32(&bytes[at + 4]);
        const std::uint32_t data = LoadU32(&bytes[at + 8]);
        const char* kind = message == 0x100 ? "key-down" : message == 0x101 ? "key-up" : "key-message";
        std::snprintf(part, sizeof part, " %s vk=0x%02X scan=0x%02X%s", kind, key, (data >> 16) & 0xFF,
                      (data & 0x01000000) ? " extended" : "");
        text += part;
    }
    return text;
}

// Printable bytes are copied; other bytes, the quote and the backslash become \xNN escapes, and
// output ends at the first zero byte.
std::string DescribeText(const std::vector<std::uint8_t>& bytes) {
    std::string text = " text \"";
    char escaped[5];
    for (std::uint8_t b : bytes) {
        if (b == 0) break;
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            text += static_cast<char>(b);
        } else {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            text += escaped;
        }
    }
    return text + "\"";
}

}  // namespace

// Names must match exactly, case included; on no match *fault is left unchanged.
bool ParseFault(std::string_view text, Fault* fault) {
    for (const auto& entry : kFaults) {
        if (text == entry.name) {
            *fault = entry.fault;
            return true;
        }
    }
    return false;
}

// A value missing from the table is named none.
const char* FaultName(Fault fault) {
    for (const auto& entry : kFaults) {
        if (entry.fault == fault) return entry.name;
    }
    return "none";
}

std::string FaultNames() {
    std::string names;
    for (const auto& entry : kFaults) {
        if (!names.empty()) names += "|";
        names += entry.name;
    }
    return names;
}

SimState::SimState() {
    // The two version words are placed at fixed offsets so a client finds them before anything is
    // written.
    std::memcpy(&mOffsets[0x3304], &kFsuipcVersion, 4);
    std::memcpy(&mOffsets[0x3308], &kSimVersion, 4);
}

void SimState::ReadOffsets(std::uint32_t offset, std::uint8_t* out, std::uint32_t size) const {
    // The whole buffer is zeroed first, so bytes past the end of the space read as 0. An offset
    // wholly outside returns zeros without consulting the store.
    std::memset(out, 0, size);
    if (offset >= kOffsetSpace) return;
    const std::size_t inside = std::min<std::size_t>(size, kOffsetSpace - offset);
    std::memcpy(out, &mOffsets[offset], inside);
    if (mStore) mStore->OverlayRead(offset, out, size);
}

void SimState::ClientWrite(std::uint32_t offset, const std::uint8_t* data, std::uint32_t size) {
    // The log is capped: at kMaxLogEntries the oldest entry is dropped and counted, and LogText
    // reports that count.
    if (mLog.size() == kMaxLogEntries) {
        mLog.pop_front();
        ++mDropped;
    }
    mLog.push_back(WriteRecord {offset, std::vector<std::uint8_t>(data, data + size)});
    for (std::uint32_t i = 0; i < size; ++i) {
        // Summed in 64 bits so an offset near the top of the 32-bit range cannot wrap back into
        // the space; the log and the store still receive every byte.
        const std::uint64_t at = std::uint64_t {offset} + i;
        if (at >= kOffsetSpace) break;
        // The library version is taken note of; the signature it overlays stays readable.
        if (at == kLibraryVersionOffset || at == kLibraryVersionOffset + 1) continue;
        mOffsets[at] = data[i];
    }
    if (mStore) mStore->ClientWrite(offset, data, size);
}

void SimState::SetOffsets(std::uint32_t offset, const std::uint8_t* data, std::uint32_t size) {
    // No log entry, no library-version guard and no store: the tool sets exactly the bytes it
    // names, cut at the end of the space.
    for (std::uint32_t i = 0; i < size && std::uint64_t {offset} + i < kOffsetSpace; ++i) mOffsets[offset + i] = data[i];
}

std::string SimState::LogText() const {
    std::string text;
    char head[40];
    if (mDropped > 0) text += "# " + std::to_string(mDropped) + " earlier writes dropped\n";
    for (const auto& record : mLog) {
        // Each line holds the offset, the byte count and the hex bytes, for example 0x3200 12
        // followed by 24 hex digits, plus a decoded part for the key and text offsets.
        std::snprintf(head, sizeof head, "0x%04X %zu ", record.offset, record.bytes.size());
        text += head;
        text += Hex(record.bytes);
        if (record.offset == kKeyOffset) text += DescribeKeys(record.bytes);
        if (record.offset == kTextOffset) text += DescribeText(record.bytes);
        text += '\n';
    }
    return text;
}

std::string SimState::StatsText() const {
    return "exchanges " + std::to_string(mServed.exchanges) + "\nreads " + std::to_string(mServed.reads) +
           "\nwrites " + std::to_string(mServed.writes) + "\n";
}

}  // namespace simstandin
