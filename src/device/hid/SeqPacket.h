#pragma once

#include "device/hid/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace device::hid {

// Small helpers over local SOCK_SEQPACKET sockets: every send is one message
// and every receive takes one whole message.

// Connects to the socket at `path`; invalid when nobody listens there.
UniqueFd ConnectSeqPacket(const std::filesystem::path& path);
// Binds and listens at `path`; invalid on failure (path too long, in use).
UniqueFd ListenSeqPacket(const std::filesystem::path& path);
// Sends one message without raising SIGPIPE; false when the peer is gone.
bool SendMessage(int fd, const std::uint8_t* data, std::size_t length);
bool SendMessage(int fd, const std::vector<std::uint8_t>& message);
// Waits up to `timeoutMs` (negative: no limit) for one message, or for
// `wakeFd` (when valid) to become readable. Returns the message length, 0 on
// time-out or wake, -1 when the peer hung up or the socket failed.
int ReceiveMessage(int fd, std::uint8_t* buffer, std::size_t length, int timeoutMs, int wakeFd = -1);

}  // namespace device::hid
