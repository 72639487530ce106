// Feeds arbitrary bytes to the FSUIPC link as the request area a server hands
// back: a server in this process answers every batch by overwriting the area
// with the fuzzed bytes. The link's walk over those records must stay inside
// the area and deliver only to the reads it queued, with the sizes it queued.
// The input: a count of reads, then offset and size bytes for each, then the
// area the server returns.
#include "fsuipc/FSUIPC.h"

#include "platform/Folders.h"
#include "platform/NamedSharedMemory.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kMessage = 0xC1A5;

std::mutex gReplyMutex;
std::vector<std::uint8_t> gReply;  // the area the server hands back; empty: serve honestly (the handshake)

std::uint32_t U32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

void PutU32(std::uint8_t* p, std::uint32_t value) { std::memcpy(p, &value, 4); }

// Answers the version reads of the handshake; everything else reads as zero.
void ServeHonestly(std::uint8_t* area) {
    std::uint32_t pos = 0;
    while (fsuipc::kRequestAreaSize - pos >= 16) {
        const std::uint32_t id = U32(area + pos);
        const std::uint32_t size = U32(area + pos + 8);
        if (id == 1) {
            if (size > fsuipc::kRequestAreaSize - pos - 16) return;
            const std::uint32_t offset = U32(area + pos + 4);
            std::memset(area + pos + 16, 0, size);
            if (offset == fsuipc::kOffsetFsuipcVersion && size == 4) PutU32(area + pos + 16, 0x19980005);
            if (offset == fsuipc::kOffsetSimVersion && size == 4) PutU32(area + pos + 16, 0xFADE0000 | 12);
            pos += 16 + size;
        } else if (id == 2) {
            if (size > fsuipc::kRequestAreaSize - pos - 12) return;
            pos += 12 + size;
        } else {
            return;
        }
    }
}

void Serve(int connection) {
    std::unique_ptr<platform::NamedSharedMemory> block;
    std::array<std::uint8_t, 12 + 260> packet{};
    for (;;) {
        const ssize_t got = ::recv(connection, packet.data(), packet.size(), 0);
        if (got < 12) break;
        const std::uint32_t length = U32(packet.data() + 8);
        if (length == 0 || length > static_cast<std::uint32_t>(got) - 12) break;
        if (!block) {
            block = platform::NamedSharedMemory::OpenExisting(
                std::string(reinterpret_cast<const char*>(packet.data() + 12), length), fsuipc::kRequestAreaSize);
            if (!block) break;
        }
        {
            std::lock_guard lock(gReplyMutex);
            if (gReply.empty()) {
                ServeHonestly(block->Data());
            } else {
                std::memset(block->Data(), 0, fsuipc::kRequestAreaSize);
                std::memcpy(block->Data(), gReply.data(), std::min<std::size_t>(gReply.size(), fsuipc::kRequestAreaSize));
            }
        }
        std::uint8_t reply[8];
        PutU32(reply, U32(packet.data() + 4));
        PutU32(reply + 4, U32(packet.data()) == kMessage ? 1 : 0);
        if (::send(connection, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) break;
    }
    ::close(connection);
}

void Listen() {
    const std::string path = (platform::RuntimeFolder() / "UIPCMAIN").string();
    const int server = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server, 4) != 0) {
        __builtin_trap();
    }
    std::thread([server] {
        for (;;) {
            const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) std::thread(Serve, connection).detach();
        }
    }).detach();
}

fsuipc::CFSUIPC* gLink = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/kestrova-fsuipc-fuzz-XXXXXX";
    if (!::mkdtemp(folder)) __builtin_trap();
    ::setenv("KESTROVA_RUNTIME_DIR", folder, 1);
    Listen();
    gLink = new fsuipc::CFSUIPC();  // lives for the whole run, as a program's link does
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (!gLink->IsOpen()) {
        std::lock_guard lock(gReplyMutex);
        gReply.clear();
    }
    if (!gLink->IsOpen() && !gLink->Open()) __builtin_trap();

    // Each read lands in its own slot with guard bytes around it.
    constexpr std::size_t kGuard = 16;
    constexpr std::uint8_t kGuardByte = 0xA5;
    const std::size_t reads = std::min<std::size_t>(data[0] % 9, (size - 1) / 2);
    std::vector<std::uint32_t> sizes;
    std::vector<std::vector<std::uint8_t>> slots;
    std::size_t pos = 1;
    for (std::size_t i = 0; i < reads; ++i, pos += 2) {
        sizes.push_back(data[pos + 1] % 64 + 1);
        slots.emplace_back(kGuard + sizes.back() + kGuard, kGuardByte);
    }
    for (std::size_t i = 0; i < reads; ++i) {
        if (gLink->Read(0x0100u * data[1 + 2 * i], sizes[i], slots[i].data() + kGuard) != fsuipc::FSUIPC_ERR_OK) {
            __builtin_trap();
        }
    }
    {
        std::lock_guard lock(gReplyMutex);
        gReply.assign(data + pos, data + size);
        if (gReply.empty()) gReply.push_back(0);  // an empty area: the walk ends at once
    }
    const fsuipc::FSUIPCResult result = reads == 0 ? fsuipc::FSUIPC_ERR_NODATA : gLink->Process();
    if (reads > 0 && result != fsuipc::FSUIPC_ERR_OK) __builtin_trap();
    for (std::size_t i = 0; i < reads; ++i) {
        for (std::size_t b = 0; b < kGuard; ++b) {
            if (slots[i][b] != kGuardByte || slots[i][kGuard + sizes[i] + b] != kGuardByte) __builtin_trap();
        }
    }
    return 0;
}
