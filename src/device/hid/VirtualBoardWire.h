#pragma once

// The messages between a virtual board (served by ksv-board) and the
// virtual-board backend. Each board listens on a SOCK_SEQPACKET socket in
// <runtime>/boards/, named after its serial number; the file exists exactly
// while the board is plugged in. A connection first sends one request:
//   'Q'            identity only; the board answers and hangs up
//   'O' interface  open interface 0 or 1 for reading; the board answers,
//                  then sends each input report as 'R' report
//   'P' interface  open interface 0 or 1 for writing; the board answers, then
//                  takes 'W' report and acknowledges each with 'A' status
//                  (1 taken, 0 refused) once the firmware has it, so that a
//                  write has completed when it returns, as on USB
// The answer is the identity:
//   'I' vid(2) pid(2) version(2) interfaces(1: bit n = interface n present)
//       serial chars(1) serial (UTF-16LE) string0 chars(1) string0 (UTF-16LE)
// All numbers are little-endian. Unplugging closes every connection.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device::hid::wire {

constexpr char kBoardsFolder[] = "boards";
constexpr std::uint8_t kQuery = 'Q';
constexpr std::uint8_t kOpen = 'O';
constexpr std::uint8_t kOpenForWrites = 'P';
constexpr std::uint8_t kAcknowledge = 'A';
constexpr std::uint8_t kIdentity = 'I';
constexpr std::uint8_t kWrite = 'W';
constexpr std::uint8_t kReport = 'R';
constexpr std::size_t kMaxMessage = 256;
constexpr std::size_t kMaxStringChars = 32;  // two of them still fit one message

// The longest identity: kind, three numbers, interfaces, two counted strings.
static_assert(1 + 6 + 1 + 2 * (1 + 2 * kMaxStringChars) <= kMaxMessage);

struct Identity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
    std::uint8_t interfaces = 0x03;
    std::u16string serial;
    std::u16string string0;
};

inline void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutString(std::vector<std::uint8_t>& out, const std::u16string& text) {
    const std::size_t count = text.size() < kMaxStringChars ? text.size() : kMaxStringChars;
    out.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) PutU16(out, static_cast<std::uint16_t>(text[i]));
}

inline std::vector<std::uint8_t> EncodeIdentity(const Identity& identity) {
    std::vector<std::uint8_t> out{kIdentity};
    PutU16(out, identity.vendorId);
    PutU16(out, identity.productId);
    PutU16(out, identity.version);
    out.push_back(identity.interfaces);
    PutString(out, identity.serial);
    PutString(out, identity.string0);
    return out;
}

// Reads what a board sent; nothing when the message is short or malformed.
inline std::optional<Identity> DecodeIdentity(const std::uint8_t* data, std::size_t length) {
    std::size_t at = 0;
    auto u16 = [&](std::uint16_t& value) {
        if (length - at < 2) return false;
        value = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        return true;
    };
    auto text = [&](std::u16string& value) {
        if (length - at < 1) return false;
        const std::size_t count = data[at++];
        if (count > kMaxStringChars) return false;
        value.clear();
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t c = 0;
            if (!u16(c)) return false;
            value.push_back(static_cast<char16_t>(c));
        }
        return true;
    };
    if (length < 1 || data[0] != kIdentity) return std::nullopt;
    at = 1;
    Identity identity;
    if (!u16(identity.vendorId) || !u16(identity.productId) || !u16(identity.version)) return std::nullopt;
    if (length - at < 1) return std::nullopt;
    identity.interfaces = data[at++];
    if (!text(identity.serial) || !text(identity.string0)) return std::nullopt;
    return identity;
}

}  // namespace device::hid::wire
