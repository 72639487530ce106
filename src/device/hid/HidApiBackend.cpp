#include "device/hid/HidApiBackend.h"

#include "device/BoardId.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace device::hid {

namespace {

// hidapi takes the report id in front of every output report; our reports
// have none counted, so we send 0x00 before them.
constexpr std::size_t kMaxReport = 64;

// The output report lengths of a board's two interfaces.
constexpr std::uint16_t kPortReportLength = 5;
constexpr std::uint16_t kSpecialReportLength = 8;

class HidApiDevice : public IHidDevice {
public:
    HidApiDevice(IHidApi& api, IHidApi::Device device) : mApi(api), mDevice(device) {}
    ~HidApiDevice() override { mApi.Close(mDevice); }
    HidApiDevice(const HidApiDevice&) = delete;
    HidApiDevice& operator=(const HidApiDevice&) = delete;

    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return mApi.ReadTimeout(mDevice, buffer, length, timeoutMs < 0 ? -1 : timeoutMs);
    }

    int Write(const std::uint8_t* report, std::size_t length) override {
        if (length == 0 || length > kMaxReport) return -1;
        std::array<std::uint8_t, kMaxReport + 1> data{};
        std::memcpy(data.data() + 1, report, length);
        const int written = mApi.Write(mDevice, data.data(), length + 1);
        if (written <= 0) return -1;
        return written - 1;
    }

    bool SerialNumber(std::u16string& serial) override { return mApi.SerialNumber(mDevice, serial); }
    bool IndexedString(int index, std::u16string& text) override { return mApi.IndexedString(mDevice, index, text); }

private:
    IHidApi& mApi;
    IHidApi::Device mDevice;
};

}  // namespace

HidApiBackend::HidApiBackend(std::unique_ptr<IHidApi> api) : mApi(std::move(api)) {}

HidApiBackend::~HidApiBackend() {
    if (mInitialised) mApi->Exit();
}

bool HidApiBackend::EnsureInit() {
    std::lock_guard lock(mInitLock);
    if (!mInitTried) {
        mInitTried = true;
        mInitialised = mApi->Init();
    }
    return mInitialised;
}

std::string HidApiBackend::ParentOf(const std::string& path) {
    const auto colon = path.rfind(':');
    return colon == std::string::npos ? path : path.substr(0, colon);
}

std::uint16_t HidApiBackend::OutputReportLength(const std::vector<std::uint8_t>& descriptor) {
    // Short items only: a prefix byte (tag, type, size 0/1/2/4) and its data.
    constexpr std::uint8_t kReportSize = 0x74;   // global
    constexpr std::uint8_t kReportId = 0x84;     // global
    constexpr std::uint8_t kReportCount = 0x94;  // global
    constexpr std::uint8_t kOutput = 0x90;       // main
    constexpr std::uint8_t kLongItem = 0xFE;
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    std::map<std::uint32_t, std::uint64_t> bitsById;  // report id → output bits
    std::uint32_t reportId = 0;
    for (std::size_t at = 0; at < descriptor.size();) {
        const std::uint8_t prefix = descriptor[at];
        if (prefix == kLongItem) {
            if (at + 1 >= descriptor.size()) break;
            at += 3u + descriptor[at + 1];
            continue;
        }
        static constexpr std::size_t kDataBytes[4] = {0, 1, 2, 4};
        const std::size_t dataBytes = kDataBytes[prefix & 0x03];
        if (at + 1 + dataBytes > descriptor.size()) break;  // cut short: use what was complete
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < dataBytes; ++i) value |= static_cast<std::uint32_t>(descriptor[at + 1 + i]) << (8 * i);
        switch (prefix & 0xFC) {
        case kReportSize: size = value; break;
        case kReportCount: count = value; break;
        case kReportId: reportId = value; break;
        case kOutput: bitsById[reportId] += static_cast<std::uint64_t>(size) * count; break;
        default: break;
        }
        at += 1 + dataBytes;
    }
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : bitsById) longest = std::max(longest, bits);
    if (longest == 0) return 0;
    const std::uint64_t bytes = (longest + 7) / 8 + 1;  // and the report-id byte
    return bytes > 0xFFFF ? 0 : static_cast<std::uint16_t>(bytes);
}

std::vector<HidInterfaceInfo> HidApiBackend::Enumerate() {
    std::vector<HidInterfaceInfo> result;
    if (!EnsureInit()) return result;
    for (const auto& entry : mApi->Enumerate()) {
        if (!IsBoardVendor(entry.vendorId) || !IsBoardProduct(entry.productId)) continue;
        HidInterfaceInfo info;
        info.path = entry.path;
        info.parentId = ParentOf(entry.path);
        info.vendorId = entry.vendorId;
        info.productId = entry.productId;
        info.version = entry.release;
        std::vector<std::uint8_t> descriptor;
        std::uint16_t length = mApi->ReportDescriptor(entry, descriptor) ? OutputReportLength(descriptor) : 0;
        // Without a report descriptor the USB interface number decides: the
        // port interface is the first one. So it does when the descriptor
        // gives a length no board interface has: one that declares unnumbered
        // reports of the whole length reads a byte long.
        const bool boardLength = length == kPortReportLength || length == kSpecialReportLength;
        if (length == 0 || (!boardLength && entry.interfaceNumber >= 0)) {
            length = entry.interfaceNumber == 0 ? kPortReportLength : kSpecialReportLength;
        }
        info.outputReportLength = length;
        info.inputReportLength = length;
        result.push_back(std::move(info));
    }
    return result;
}

std::unique_ptr<IHidDevice> HidApiBackend::Open(const std::string& path) {
    if (!EnsureInit()) return nullptr;
    IHidApi::Device device = mApi->Open(path);
    if (device == nullptr) return nullptr;
    return std::make_unique<HidApiDevice>(*mApi, device);
}

}  // namespace device::hid
