/*
 * Implements the hidapi seam over the installed hidapi-libusb: each call forwards to the matching
 * hid_ function, enumeration is limited to two vendor ids, and wide strings become UTF-16 by
 * keeping each character's low 16 bits. Init and Exit share one process-wide counter, so hid_init
 * runs for the first user and hid_exit after the last, however many LibHidApi objects exist.
 */
#include "device/hid/HidApi.h"

#include <hidapi/hidapi.h>

#include <cwchar>
#include <mutex>

namespace device::hid {

namespace {

constexpr std::size_t kSerialBytes = 18;   // 8 characters and the terminator, as the boards are asked
constexpr std::size_t kStringBytes = 512;  // string 0 as the boards are asked

// Copies at most maxChars characters, stopping early at the first null, and keeps the low 16 bits
// of each wide character; it always reports success.
bool ToU16(const wchar_t* text, std::size_t maxChars, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < maxChars && text[i] != L'\0'; ++i) {
        out.push_back(static_cast<char16_t>(text[i] & 0xFFFF));
    }
    return true;
}

hid_device* AsDevice(IHidApi::Device device) { return static_cast<hid_device*>(device); }

// hidapi keeps one context for the whole process: it starts with the first
// user and ends with the last.
std::mutex gContextLock;  // guards gContextUsers and the hid_init / hid_exit calls
int gContextUsers = 0;

class LibHidApi : public IHidApi {
public:
    bool Init() override {
        std::lock_guard lock(gContextLock);
        // Only the first user starts the library; a failed hid_init leaves the count at 0, so the
        // next Init tries again.
        if (gContextUsers == 0 && hid_init() != 0) return false;
        ++gContextUsers;
        return true;
    }
    void Exit() override {
        std::lock_guard lock(gContextLock);
        // The count never drops below 0, so an Exit without a matching successful Init does
        // nothing.
        if (gContextUsers > 0 && --gContextUsers == 0) hid_exit();
    }

    std::vector<HidApiDeviceInfo> Enumerate() override {
        std::vector<HidApiDeviceInfo> result;
        // Only the board vendors: other devices are not even opened for their strings.
        for (unsigned short vendor : {0x07C0, 0x1FD1}) Append(vendor, result);
        return result;
    }

    Device Open(const std::string& path) override { return hid_open_path(path.c_str()); }
    void Close(Device device) override { hid_close(AsDevice(device)); }

    int ReadTimeout(Device device, std::uint8_t* buffer, std::size_t length, int milliseconds) override {
        return hid_read_timeout(AsDevice(device), buffer, length, milliseconds);
    }
    int Write(Device device, const std::uint8_t* data, std::size_t length) override {
        return hid_write(AsDevice(device), data, length);
    }

    bool SerialNumber(Device device, std::u16string& text) override {
        // kSerialBytes / 2 gives room for 9 wide characters, which is also the most ToU16 will
        // copy.
        wchar_t buffer[kSerialBytes / 2] = {};
        if (hid_get_serial_number_string(AsDevice(device), buffer, kSerialBytes / 2) != 0) return false;
        return ToU16(buffer, kSerialBytes / 2, text);
    }
    bool IndexedString(Device device, int index, std::u16string& text) override {
        wchar_t buffer[kStringBytes / 2] = {};
        if (hid_get_indexed_string(AsDevice(device), index, buffer, kStringBytes / 2) != 0) return false;
        return ToU16(buffer, kStringBytes / 2, text);
    }
    bool ReportDescriptor(const HidApiDeviceInfo& info, std::vector<std::uint8_t>& descriptor) override {
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 14, 0)
        // The descriptor needs an open device, so the interface is opened just for this and closed
        // again before the result is checked.
        hid_device* device = hid_open_path(info.path.c_str());
        if (device == nullptr) return false;
        // The buffer starts at the library's largest descriptor size and is cut to the length
        // actually returned; a length of 0 or less counts as no descriptor.
        descriptor.resize(HID_API_MAX_REPORT_DESCRIPTOR_SIZE);
        const int length = hid_get_report_descriptor(device, descriptor.data(), descriptor.size());
        hid_close(device);
        if (length <= 0) return false;
        descriptor.resize(static_cast<std::size_t>(length));
        return true;
#else
        (void)info;
        (void)descriptor;
        return false;
#endif
    }

private:
    static void Append(unsigned short vendor, std::vector<HidApiDeviceInfo>& result) {
        // Product id 0 matches every product of the vendor; entries without a path are skipped
        // because Open needs one, and the list is freed once copied.
        hid_device_info* list = hid_enumerate(vendor, 0);
        for (hid_device_info* it = list; it != nullptr; it = it->next) {
            if (it->path == nullptr) continue;
            HidApiDeviceInfo info;
            info.path = it->path;
            info.vendorId = it->vendor_id;
            info.productId = it->product_id;
            info.release = it->release_number;
            info.interfaceNumber = it->interface_number;
            result.push_back(std::move(info));
        }
        hid_free_enumeration(list);
    }
};

}  // namespace

std::unique_ptr<IHidApi> MakeLibHidApi() { return std::make_unique<LibHidApi>(); }

}  // namespace device::hid
