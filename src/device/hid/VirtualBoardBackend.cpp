/*
 * Finds virtual boards as sockets in one folder and exposes each as up to two HID interfaces named
 * socket path, '#', interface digit. Enumerate asks every socket for its identity over a short
 * query connection; Open parses the name back and makes two connections to the same socket, one
 * for input reports and one for writes, so a Read waiting on one never blocks a Write on the
 * other. The device answers string requests from the read connection's identity and uses an
 * eventfd to cut a Read short.
 */
#include "device/hid/VirtualBoardBackend.h"

#include "device/hid/SeqPacket.h"
#include "device/hid/VirtualBoardWire.h"
#include "platform/Folders.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

namespace device::hid {

namespace {

constexpr int kAnswerTimeoutMs = 1000;
constexpr char kInterfaceSeparator = '#';

// Sends one request and waits up to a second for the identity; a failed send, time-out, hang-up or
// malformed answer all give nothing.
std::optional<wire::Identity> Ask(int fd, std::vector<std::uint8_t> request) {
    if (!SendMessage(fd, request)) return std::nullopt;
    std::array<std::uint8_t, wire::kMaxMessage> answer{};
    const int got = ReceiveMessage(fd, answer.data(), answer.size(), kAnswerTimeoutMs);
    if (got <= 0) return std::nullopt;
    return wire::DecodeIdentity(answer.data(), static_cast<std::size_t>(got));
}

// Interface 0 carries 5-byte reports and interface 1 8-byte ones, the same lengths the hidapi
// backend assigns.
std::uint16_t ReportLength(int interfaceIndex) { return interfaceIndex == 0 ? 5 : 8; }

constexpr int kWriteTimeoutMs = 5000;

class VirtualBoardDevice : public IHidDevice {
public:
    VirtualBoardDevice(UniqueFd reads, UniqueFd writes, wire::Identity identity)
        : mSocket(std::move(reads)),
          mWrites(std::move(writes)),
          mIdentity(std::move(identity)),
          mWake(::eventfd(0, EFD_CLOEXEC)) {}

    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        std::array<std::uint8_t, wire::kMaxMessage> message{};
        const int got = ReceiveMessage(mSocket.Get(), message.data(), message.size(), timeoutMs, mWake.Get());
        if (got <= 0) return got;
        // Strips the kind byte: 'R' plus five report bytes is 6 received, 5 copied; a report
        // longer than the buffer is cut to length.
        if (message[0] != wire::kReport || got < 2) return 0;  // nothing we read: as if none came
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(got) - 1, length);
        std::memcpy(buffer, message.data() + 1, count);
        return static_cast<int>(count);
    }

    int Write(const std::uint8_t* report, std::size_t length) override {
        // The report plus its 'W' byte must fit one message, so lengths 1 to 255 are accepted.
        if (length == 0 || length + 1 > wire::kMaxMessage) return -1;
        std::array<std::uint8_t, wire::kMaxMessage> message{};
        message[0] = wire::kWrite;
        std::memcpy(message.data() + 1, report, length);
        // Held across send and receive so that each acknowledgement is read by the write that
        // caused it.
        std::lock_guard lock(mWriteLock);
        if (!SendMessage(mWrites.Get(), message.data(), length + 1)) return -1;
        std::uint8_t answer[wire::kMaxMessage];
        const int got = ReceiveMessage(mWrites.Get(), answer, sizeof answer, kWriteTimeoutMs);
        // A refusal (status 0), a short answer, silence for 5 s or a hang-up all fail the write;
        // success reports the report's length without the 'W' byte.
        if (got < 2 || answer[0] != wire::kAcknowledge || answer[1] != 1) return -1;
        return static_cast<int>(length);
    }

    void CancelRead() override {
        const std::uint64_t one = 1;
        // Adds to the eventfd counter, which Read never drains, so the current Read and every
        // later one return 0 at once.
        [[maybe_unused]] const auto written = ::write(mWake.Get(), &one, sizeof one);
    }

    bool SerialNumber(std::u16string& serial) override {
        serial = mIdentity.serial;
        return true;
    }
    bool IndexedString(int index, std::u16string& text) override {
        if (index != 0) return false;
        text = mIdentity.string0;
        return true;
    }

private:
    UniqueFd mSocket;
    std::mutex mWriteLock;  // guards mWrites: one write and its acknowledgement at a time
    UniqueFd mWrites;
    const wire::Identity mIdentity;
    UniqueFd mWake;  // readable once the layer stops reading for good
};

}  // namespace

VirtualBoardBackend::VirtualBoardBackend(std::filesystem::path folder) : mFolder(std::move(folder)) {}

std::filesystem::path VirtualBoardBackend::DefaultFolder() {
    const auto runtime = platform::RuntimeFolder();
    if (runtime.empty()) return {};
    return runtime / wire::kBoardsFolder;
}

std::vector<HidInterfaceInfo> VirtualBoardBackend::Enumerate() {
    std::vector<HidInterfaceInfo> result;
    if (mFolder.empty()) return result;
    std::error_code error;
    std::vector<std::filesystem::path> sockets;
    // The error_code form ends the loop quietly when the folder is missing or unreadable instead
    // of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(mFolder, error)) {
        const std::string name = entry.path().filename().string();
        // Names with a leading dot are boards still being plugged in.
        if (name.empty() || name.front() == '.') continue;
        if (entry.is_socket(error)) sockets.push_back(entry.path());
    }
    std::sort(sockets.begin(), sockets.end());
    for (const auto& socketPath : sockets) {
        UniqueFd fd = ConnectSeqPacket(socketPath);
        if (!fd.Valid()) continue;
        auto identity = Ask(fd.Get(), {wire::kQuery});
        if (!identity) continue;
        for (int iface : {0, 1}) {
            // Only interfaces whose bit is set are listed: interfaces 0x01 gives just '#0', 0x03
            // gives both.
            if ((identity->interfaces & (1u << iface)) == 0) continue;
            HidInterfaceInfo info;
            info.path = socketPath.string() + kInterfaceSeparator + std::to_string(iface);
            info.parentId = socketPath.string();
            info.vendorId = identity->vendorId;
            info.productId = identity->productId;
            info.version = identity->version;
            info.inputReportLength = ReportLength(iface);
            info.outputReportLength = ReportLength(iface);
            result.push_back(std::move(info));
        }
    }
    return result;
}

std::unique_ptr<IHidDevice> VirtualBoardBackend::Open(const std::string& path) {
    const auto separator = path.rfind(kInterfaceSeparator);
    // The name must end in the separator and exactly one digit: '<folder>/S#1' opens interface 1
    // of the socket '<folder>/S'.
    if (separator == std::string::npos || separator + 2 != path.size()) return nullptr;
    const char digit = path.back();
    if (digit != '0' && digit != '1') return nullptr;
    const std::uint8_t iface = static_cast<std::uint8_t>(digit - '0');
    const std::string socketPath = path.substr(0, separator);
    UniqueFd reads = ConnectSeqPacket(socketPath);
    UniqueFd writes = ConnectSeqPacket(socketPath);
    if (!reads.Valid() || !writes.Valid()) return nullptr;
    auto identity = Ask(reads.Get(), {wire::kOpen, iface});
    // The read connection's answer must list the interface; the write connection need only answer,
    // and its identity is not kept.
    if (!identity || (identity->interfaces & (1u << iface)) == 0) return nullptr;
    auto writeIdentity = Ask(writes.Get(), {wire::kOpenForWrites, iface});
    if (!writeIdentity) return nullptr;
    return std::make_unique<VirtualBoardDevice>(std::move(reads), std::move(writes), std::move(*identity));
}

}  // namespace device::hid
