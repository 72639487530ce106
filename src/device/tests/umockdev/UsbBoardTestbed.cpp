/*
 * Emulates USB HID boards on a umockdev testbed so that a program using libusb sees usbdevfs
 * devices backed by BoardEmulator objects. Plug writes sysfs and udev records with generated
 * descriptors and attaches one shared ioctl handler to the board's /dev/bus/usb node. Every ioctl
 * on such a node passes through HandleIoctl to Handle, which finds the Device by node and a
 * per-open Client kept on the umockdev client object. Control requests are answered from the
 * descriptors or forwarded to the board, and interrupt IN URBs wait in the Client until
 * CollectInput fills them during a reap. Unplug marks the device gone so most later ioctls fail
 * with ENODEV, Forget drops it from the maps and detaches the handler, and SendRemoveEvent writes
 * udev monitor messages directly. The node and port maps and the unhandled set are guarded by
 * mLock, while each Device's claim and driver arrays are guarded by its own lock.
 */
#include "UsbBoardTestbed.h"

#include <umockdev.h>

#include <arpa/inet.h>
#include <glob.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace devicetest {

namespace {

// USB class code for HID, written as the class of every interface descriptor in ConfigDescriptor.
constexpr std::uint8_t kHidClass = 0x03;
// Descriptor type codes: each is the second byte of the descriptor it tags, and the high byte of
// wValue in a GET_DESCRIPTOR request.
constexpr std::uint8_t kDescriptorDevice = 0x01;
constexpr std::uint8_t kDescriptorConfig = 0x02;
constexpr std::uint8_t kDescriptorString = 0x03;
constexpr std::uint8_t kDescriptorHid = 0x21;
constexpr std::uint8_t kDescriptorReport = 0x22;
// Standard GET_DESCRIPTOR request; SET_REPORT and SET_IDLE are HID class requests, matched only
// together with requestType 0x21.
constexpr std::uint8_t kRequestGetDescriptor = 0x06;
constexpr std::uint8_t kRequestSetReport = 0x09;
constexpr std::uint8_t kRequestSetIdle = 0x0A;
// Report type carried in the high byte of wValue of SET_REPORT; only output reports reach the
// board.
constexpr std::uint8_t kReportTypeOutput = 0x02;
// Size of a control setup packet; a control URB's buffer starts with these bytes and the data
// stage follows them.
constexpr std::size_t kSetupBytes = 8;
// How long an idle reap waits for the board before it says "nothing yet":
// usbdevfs nodes in the testbed are plain files that always poll ready, so
// without it libusb's event loop would spin.
constexpr std::chrono::milliseconds kIdleReapWait{4};

// Appends the low 16 bits little-endian, as USB descriptors store them: 0x0110 becomes 0x10, 0x01.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Both the endpoint packet size and the report descriptor use this length, so descriptors and
// HostRead sizes agree.
std::size_t ReportLengthOf(int interfaceNumber) { return boardemu::BoardEmulator::ReportLength(interfaceNumber); }

// The length byte counts the two header bytes plus two bytes per UTF-16 unit: a five-unit text
// gives 12 bytes. Units are stored little-endian through Put16.
std::vector<std::uint8_t> StringDescriptor(const std::u16string& text) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(2 + 2 * text.size()), kDescriptorString};
    for (char16_t c : text) Put16(out, c);
    return out;
}

// Two lowercase hex digits per byte with no separators, the form written after "H: descriptors="
// in the record: {0x12, 0x01} gives "1201".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

std::string Ascii(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// libudev's hash of the subsystem and device type in a monitor message
// (MurmurHash2), which its socket filter compares.
std::uint32_t FilterHash(const char* text) {
    constexpr std::uint32_t m = 0x5bd1e995;
    std::size_t length = std::strlen(text);
    // The hash is seeded with the byte length, so strings that differ only in length still hash
    // apart.
    std::uint32_t h = static_cast<std::uint32_t>(length);
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    // Mixes whole four-byte blocks; memcpy reads each block in host byte order without needing
    // aligned data.
    for (; length >= 4; length -= 4, data += 4) {
        std::uint32_t k;
        std::memcpy(&k, data, 4);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
    }
    // Folds in the one to three leftover bytes; the cases fall through so that three leftovers mix
    // all three.
    switch (length) {
    case 3: h ^= static_cast<std::uint32_t>(data[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<std::uint32_t>(data[1]) << 8; [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= m;
        break;
    default: break;
    }
    // Final mixing steps, applied once whatever the length, including an empty string.
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

}  // namespace

// One plugged board as the bus sees it.
struct UsbBoardTestbed::Device {
    // Shared with the test; its Identity supplies the descriptors and record fields, and HostRead
    // and HostWrite carry the reports.
    std::shared_ptr<boardemu::BoardEmulator> board;
    UsbBoardOptions options;
    // Key in mByPort and the last part of the sysfs name 1-<port>.
    int port = 0;
    int number = 0;  // the device number on bus 1
    // "/sys/devices/..." path returned by Plug; the udev devpath is this string without its
    // leading "/sys".
    std::string sysPath;
    // One path per interface record, each removed before the device itself on Unplug.
    std::vector<std::string> interfacePaths;
    // "/dev/bus/usb/001/NNN": the key in mByNode and the path the ioctl handler is attached to.
    std::string node;
    // Set once by Unplug, whose exchange makes a second Unplug return early; once set, Handle
    // fails most requests with ENODEV.
    std::atomic<bool> gone{false};
    // Number of live Client objects, read by OpenHandles.
    std::atomic<int> handles{0};

    std::mutex lock;                          // guards the two arrays below
    std::array<bool, 2> driverBound{};        // a kernel driver holds the interface
    std::array<const void*, 2> claimedBy{};   // the handle that claimed it, or null
};

// One opened usbdevfs handle: the URBs it submitted and not yet reaped.
struct UsbBoardTestbed::Client {
    // The shared_ptr keeps the Device alive for as long as the handle is open, even after Forget
    // has dropped it from the maps.
    explicit Client(std::shared_ptr<Device> d) : device(std::move(d)) { ++device->handles; }
    // The queues own one reference to each URB they hold, taken on submit, so a handle closed with
    // URBs outstanding drops them here.
    ~Client() {
        for (auto* urb : waiting) g_object_unref(urb);
        for (auto* urb : done) g_object_unref(urb);
        // Closing the node releases its interfaces, as the kernel does.
        std::lock_guard lock(device->lock);
        for (auto& owner : device->claimedBy) {
            if (owner == this) owner = nullptr;
        }
        --device->handles;
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::shared_ptr<Device> device;
    std::deque<UMockdevIoctlData*> waiting;  // interrupt IN URBs waiting for a report
    std::deque<UMockdevIoctlData*> done;     // completed, to be reaped in order
};

namespace {

// Interprets the resolved ioctl data as the kernel's usbdevfs_urb; status and actual_length are
// set through this view.
usbdevfs_urb& UrbOf(UMockdevIoctlData* data) { return *reinterpret_cast<usbdevfs_urb*>(data->data); }

// The board's answer to a control request: the status of the URB and the
// bytes that went over the bus after the setup packet.
struct ControlResult {
    // Zero, or a negative errno; -EPIPE stands for a stall.
    int status = 0;
    // Bytes in the data stage, never more than the setup's wLength or the buffer capacity.
    std::size_t length = 0;
};

// Decodes the setup packet little-endian, then answers standard and HID class requests; anything
// it does not match stalls. The data buffer must hold at least capacity bytes.
ControlResult AnswerControl(UsbBoardTestbed::Device& device, const std::uint8_t* setup, std::uint8_t* data,
                            std::size_t capacity) {
    const std::uint8_t requestType = setup[0];
    const std::uint8_t request = setup[1];
    const unsigned value = static_cast<unsigned>(setup[2] | (setup[3] << 8));
    const unsigned index = static_cast<unsigned>(setup[4] | (setup[5] << 8));
    // The data stage is capped by both wLength and the buffer: wLength 255 with a 64-byte buffer
    // gives 64.
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(setup[6] | (setup[7] << 8)), capacity);
    // Every read answer is truncated to the shorter of the request and the descriptor, so a
    // request for 8 bytes of the 18-byte device descriptor returns just its first 8.
    auto reply = [&](const std::vector<std::uint8_t>& bytes) {
        const std::size_t n = std::min(wanted, bytes.size());
        std::memcpy(data, bytes.data(), n);
        return ControlResult{0, n};
    };
    const ControlResult stall{-EPIPE, 0};
    const auto& identity = device.board->Identity();

    // Device-to-host standard request; the high byte of wValue is the descriptor type and the low
    // byte its index, so 0x0302 asks for string 2.
    if (requestType == 0x80 && request == kRequestGetDescriptor) {
        const std::uint8_t type = static_cast<std::uint8_t>(value >> 8);
        const std::uint8_t number = static_cast<std::uint8_t>(value & 0xFF);
        if (type == kDescriptorDevice) return reply(UsbBoardTestbed::DeviceDescriptor(identity));
        // Only configuration index 0 exists; any other index falls through to the stall.
        if (type == kDescriptorConfig && number == 0) return reply(UsbBoardTestbed::ConfigDescriptor(device.options));
        if (type != kDescriptorString) return stall;
        switch (number) {
        // String 0 is normally the language list; with string0IsSerial it answers the serial text
        // instead.
        case 0:
            if (device.options.string0IsSerial) return reply(StringDescriptor(identity.serial));
            return reply({4, kDescriptorString, 0x09, 0x04});  // US English only
        // Indices 1 to 3 match the iManufacturer, iProduct and iSerialNumber values set in
        // DeviceDescriptor.
        case 1: return reply(StringDescriptor(u"Veltrane Limited"));
        case 2: return reply(StringDescriptor(u"Kestrova IO board"));
        case 3:
            // A board without a serial advertises index 0 for it, and a direct request for string
            // 3 stalls.
            if (identity.serial.empty()) return stall;
            return reply(StringDescriptor(identity.serial));
        default: return stall;
        }
    }
    // Interface-recipient request (0x81) for the HID report descriptor; wIndex names the
    // interface, and only 0 and 1 are answered.
    if (requestType == 0x81 && request == kRequestGetDescriptor && (value >> 8) == kDescriptorReport && index < 2) {
        return reply(UsbBoardTestbed::ReportDescriptor(static_cast<int>(index)));
    }
    // HID output report sent over the control pipe: the data stage goes to HostWrite for interface
    // wIndex. A negative result stalls; success reports the whole wanted length.
    if (requestType == 0x21 && request == kRequestSetReport && (value >> 8) == kReportTypeOutput && index < 2) {
        if (device.board->HostWrite(static_cast<int>(index), data, wanted) < 0) return stall;
        return ControlResult{0, wanted};
    }
    // SET_IDLE is accepted without a data stage and has no effect on the board.
    if (requestType == 0x21 && request == kRequestSetIdle) return ControlResult{0, 0};
    return stall;
}

// The interface an interrupt endpoint belongs to: 0x81/0x01 is interface 0,
// 0x82/0x02 interface 1.
int InterfaceOfEndpoint(std::uint8_t endpoint) { return (endpoint & 0x0F) - 1; }

// Fills waiting interrupt IN URBs from the board; waits up to `wait` for
// the first when nothing is done yet.
void CollectInput(UsbBoardTestbed::Client& client, std::chrono::milliseconds wait) {
    auto& board = *client.device->board;
    // Walks the queued IN URBs in submission order, asking the board for one report on each URB's
    // interface.
    for (auto it = client.waiting.begin(); it != client.waiting.end();) {
        usbdevfs_urb& urb = UrbOf(*it);
        const int iface = InterfaceOfEndpoint(urb.endpoint);
        // Only the first URB may block, and only when nothing is ready to reap; the rest poll with
        // zero wait. With two waiting URBs and an empty done queue, the first waits up to `wait`
        // and the second not at all.
        const auto limit = client.done.empty() && it == client.waiting.begin() ? wait : std::chrono::milliseconds(0);
        const int got = board.HostRead(iface, static_cast<std::uint8_t*>(urb.buffer),
                                       static_cast<std::size_t>(urb.buffer_length), limit);
        // Zero means no report yet; the URB stays queued in its place.
        if (got == 0) {
            ++it;
            continue;
        }
        // A negative result ends the URB with -EPROTO and no data; a positive one is the number of
        // report bytes written into its buffer.
        urb.status = got < 0 ? -EPROTO : 0;
        urb.actual_length = got < 0 ? 0 : got;
        client.done.push_back(*it);
        // erase returns the next element, which keeps the walk valid.
        it = client.waiting.erase(it);
    }
}

}  // namespace

// Returns an empty string when the testbed can run, otherwise the reason it cannot; mocked nodes
// only work with umockdev's preload library in the process.
std::string UsbBoardTestbed::Unavailable() const {
    if (!umockdev_in_mock_environment()) {
        return "the umockdev preload library is not loaded (run under umockdev-wrapper or with "
               "LD_PRELOAD=libumockdev-preload.so.0)";
    }
    return {};
}

// One ioctl handler object serves every plugged node, with this testbed as the signal's user data.
UsbBoardTestbed::UsbBoardTestbed() {
    mTestbed = umockdev_testbed_new();
    mHandler = umockdev_ioctl_base_new();
    g_signal_connect(mHandler, "handle-ioctl", G_CALLBACK(&UsbBoardTestbed::HandleIoctl), this);
}

UsbBoardTestbed::~UsbBoardTestbed() {
    // The handler is disconnected before the objects are dropped, so no ioctl can reach a
    // destroyed testbed.
    g_signal_handlers_disconnect_by_data(mHandler, this);
    g_clear_object(&mHandler);
    g_clear_object(&mTestbed);
}

// Builds the 18-byte device descriptor, with the identity fields little-endian: vendorId 0x1234
// becomes 0x34, 0x12.
std::vector<std::uint8_t> UsbBoardTestbed::DeviceDescriptor(const boardemu::BoardIdentity& identity) {
    std::vector<std::uint8_t> d{18, kDescriptorDevice};
    Put16(d, 0x0110);               // USB 1.1
    d.insert(d.end(), {0, 0, 0, 8});  // class in the interfaces; 8-byte control endpoint
    Put16(d, identity.vendorId);
    Put16(d, identity.productId);
    Put16(d, identity.version);
    // Manufacturer, product and serial strings (a board without a serial has
    // no string for it); one configuration.
    d.insert(d.end(), {1, 2, static_cast<std::uint8_t>(identity.serial.empty() ? 0 : 3), 1});
    return d;
}

// Builds the configuration descriptor: each interface gets a HID interface descriptor, a HID
// descriptor giving its report descriptor length, an interrupt IN endpoint 0x81 + iface and, with
// interruptOut, an OUT endpoint 0x01 + iface. Two interfaces without OUT endpoints take 9 + 9 + 7
// = 25 bytes each, so the total is 59.
std::vector<std::uint8_t> UsbBoardTestbed::ConfigDescriptor(const UsbBoardOptions& options) {
    std::vector<std::uint8_t> body;
    const std::uint8_t interfaces = options.onlyFirstInterface ? 1 : 2;
    for (std::uint8_t iface = 0; iface < interfaces; ++iface) {
        // This count must match both the endpoint descriptors emitted below and the bNumEndpoints
        // written in Plug's interface records.
        const std::uint8_t endpoints = options.interruptOut ? 2 : 1;
        body.insert(body.end(), {9, 0x04, iface, 0, endpoints, kHidClass, 0, 0, 0});
        body.insert(body.end(), {9, kDescriptorHid, 0x11, 0x01, 0, 1, kDescriptorReport});
        Put16(body, static_cast<unsigned>(ReportDescriptor(iface).size()));
        // The endpoint's max packet size equals the interface's report length, cast to one byte.
        const std::uint8_t packet = static_cast<std::uint8_t>(ReportLengthOf(iface));
        body.insert(body.end(), {7, 0x05, static_cast<std::uint8_t>(0x81 + iface), 0x03, packet, 0, 1});
        if (options.interruptOut) {
            body.insert(body.end(), {7, 0x05, static_cast<std::uint8_t>(0x01 + iface), 0x03, packet, 0, 1});
        }
    }
    std::vector<std::uint8_t> d{9, kDescriptorConfig};
    // wTotalLength covers the 9-byte header plus all interface, HID and endpoint descriptors.
    Put16(d, static_cast<unsigned>(9 + body.size()));
    d.insert(d.end(), {interfaces, 1, 0, 0x80, 50});  // configuration 1, bus powered, 100 mA
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

std::vector<std::uint8_t> UsbBoardTestbed::ReportDescriptor(int interfaceNumber) {
    // Vendor page, one application collection, unnumbered input and output
    // reports of the interface's whole report length: the first byte on the
    // wire is what the program calls the report id.
    const auto bytes = static_cast<std::uint8_t>(ReportLengthOf(interfaceNumber));
    return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
            0x95, bytes, 0x09, 0x01, 0x81, 0x02, 0x95, bytes, 0x09, 0x01, 0x91, 0x02, 0xC0};
}

// Adds one board on bus 1: it picks a device number, attaches the handler to the node, registers
// the device, then adds the device and interface records from one string and returns the sysfs
// path. Throws std::runtime_error when either umockdev call fails.
std::string UsbBoardTestbed::Plug(std::shared_ptr<boardemu::BoardEmulator> board, int port,
                                  UsbBoardOptions options) {
    auto device = std::make_shared<Device>();
    device->board = std::move(board);
    device->options = options;
    // Both entries are set from kernelDriver; a handle must detach the driver before it can claim
    // that interface.
    device->driverBound = {options.kernelDriver, options.kernelDriver};
    device->port = port;
    // Device numbers only increase and are never reused; number 5 gives node /dev/bus/usb/001/005.
    device->number = mNextDeviceNumber++;
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", device->number);
    device->node = node;
    const auto& identity = device->board->Identity();

    GError* error = nullptr;
    // The handler first, so that libusb can open the node the moment it sees the device.
    if (!umockdev_testbed_attach_ioctl(mTestbed, node, mHandler, &error)) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot attach the usbdevfs handler: " + message);
    }
    {
        // Registered before the records are added, so an ioctl that follows the new device's
        // appearance finds it through DeviceOf.
        std::lock_guard lock(mLock);
        mByNode[device->node] = device;
        mByPort[port] = device;
    }
    // umockdev record lines: P is the sysfs path, N the device node, E udev properties, A
    // attributes and H binary attributes in hex; the escaped \n ends each attribute value with a
    // newline, as sysfs files do.
    char record[4096];
    std::snprintf(record, sizeof record,
                  "P: /devices/pci0000:00/0000:00:14.0/usb1/1-%d\n"
                  "N: bus/usb/001/%03d\n"
                  "E: SUBSYSTEM=usb\n"
                  "E: DEVTYPE=usb_device\n"
                  "E: DRIVER=usb\n"
                  "E: DEVNAME=/dev/bus/usb/001/%03d\n"
                  "E: PRODUCT=%x/%x/%x\n"
                  "E: TYPE=0/0/0\n"
                  "E: BUSNUM=001\n"
                  "E: DEVNUM=%03d\n"
                  "A: idVendor=%04x\\n\n"
                  "A: idProduct=%04x\\n\n"
                  "A: bcdDevice=%04x\\n\n"
                  "A: serial=%s\\n\n"
                  "A: manufacturer=Veltrane Limited\\n\n"
                  "A: product=Kestrova IO board\\n\n"
                  "A: busnum=1\\n\n"
                  "A: devnum=%d\\n\n"
                  "A: bConfigurationValue=1\\n\n"
                  "A: bNumConfigurations=1\\n\n"
                  "A: bNumInterfaces= %d\\n\n"
                  "A: bDeviceClass=00\\n\n"
                  "A: speed=12\\n\n"
                  "H: descriptors=%s%s\n",
                  port, device->number, device->number, identity.vendorId, identity.productId, identity.version,
                  device->number, identity.vendorId, identity.productId, identity.version,
                  Ascii(identity.serial).c_str(), device->number, options.onlyFirstInterface ? 1 : 2,
                  Hex(DeviceDescriptor(identity)).c_str(),
                  Hex(ConfigDescriptor(options)).c_str());
    std::string text(record);
    char sysPath[128];
    // Same path as the P line above, with /sys in front.
    std::snprintf(sysPath, sizeof sysPath, "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-%d", port);
    device->sysPath = sysPath;
    // Its interfaces are devices of their own, as in the kernel; they come
    // and go with their own events.
    const int interfaces = options.onlyFirstInterface ? 1 : 2;
    for (int iface = 0; iface < interfaces; ++iface) {
        // sysPath + 4 skips "/sys", giving the devpath form used on P lines.
        std::snprintf(record, sizeof record,
                      "\n"
                      "P: %s/1-%d:1.%d\n"
                      "E: SUBSYSTEM=usb\n"
                      "E: DEVTYPE=usb_interface\n"
                      "E: PRODUCT=%x/%x/%x\n"
                      "E: TYPE=0/0/0\n"
                      "E: INTERFACE=3/0/0\n"
                      "A: bInterfaceNumber=%02x\\n\n"
                      "A: bInterfaceClass=03\\n\n"
                      "A: bAlternateSetting= 0\\n\n"
                      "A: bNumEndpoints=%02x\\n\n",
                      device->sysPath.c_str() + 4, port, iface, identity.vendorId, identity.productId,
                      identity.version, iface, options.interruptOut ? 2 : 1);
        text += record;
        // Configuration 1's interface name is 1-<port>:1.<iface>: port 3, interface 1 gives
        // .../1-3/1-3:1.1.
        device->interfacePaths.push_back(device->sysPath + "/1-" + std::to_string(port) + ":1." + std::to_string(iface));
    }
    // All records are added in one call, the device first and then its interfaces.
    if (!umockdev_testbed_add_from_string(mTestbed, text.c_str(), &error)) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot add the board to the testbed: " + message);
    }
    return device->sysPath;
}

// Models pulling the board out: the device stays in both maps, so open handles keep getting
// answers (ENODEV for most requests) until Forget. Unknown ports and repeated calls return early.
void UsbBoardTestbed::Unplug(int port) {
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mLock);
        auto found = mByPort.find(port);
        if (found == mByPort.end()) return;
        device = found->second;
    }
    if (device->gone.exchange(true)) return;
    // Readers are woken before the sysfs records are removed.
    device->board->WakeReaders();
    // The interfaces go first, as the kernel removes them.
    for (const auto& path : device->interfacePaths) umockdev_testbed_remove_device(mTestbed, path.c_str());
    umockdev_testbed_remove_device(mTestbed, device->sysPath.c_str());
}

// Drops the device from both maps and detaches the handler from its node; Clients still open keep
// the Device alive through their shared_ptr. The testbed's sysfs records are not touched here.
void UsbBoardTestbed::Forget(int port) {
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mLock);
        auto found = mByPort.find(port);
        if (found == mByPort.end()) return;
        device = found->second;
        mByPort.erase(found);
        mByNode.erase(device->node);
    }
    umockdev_testbed_detach_ioctl(mTestbed, device->node.c_str(), nullptr);
}

// Sends udev remove events for the board and its interfaces without changing the testbed's
// records. Properties mirror what Plug wrote: PRODUCT in unpadded hex and DEVNUM zero-padded to
// three digits, so device 7 gives "007".
void UsbBoardTestbed::SendRemoveEvent(int port) {
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mLock);
        auto found = mByPort.find(port);
        if (found == mByPort.end()) return;
        device = found->second;
    }
    const auto& identity = device->board->Identity();
    char product[32];
    std::snprintf(product, sizeof product, "%x/%x/%x", identity.vendorId, identity.productId, identity.version);
    char number[8];
    std::snprintf(number, sizeof number, "%03d", device->number);
    // The interfaces' events first, as the kernel sends them; they carry the
    // board's PRODUCT too, so only the device type tells them apart.
    for (const auto& path : device->interfacePaths) {
        // substr(4) drops "/sys" from the interface's path to give its devpath.
        SendUdevEvent(path.substr(4), "usb_interface",
                      {"ACTION=remove", "PRODUCT=" + std::string(product), "TYPE=0/0/0", "INTERFACE=3/0/0"});
    }
    SendUdevEvent(device->sysPath.substr(4), "usb_device",
                  {"ACTION=remove", "DEVNAME=" + device->node, "PRODUCT=" + std::string(product), "TYPE=0/0/0",
                   "BUSNUM=001", "DEVNUM=" + std::string(number)});
}

// Appends DEVPATH, SUBSYSTEM, DEVTYPE and SEQNUM to the given properties, prefixes a monitor
// header and sends the message to every umockdev monitor socket. Sequence numbers start at 1000
// and are shared by all testbeds in the process.
void UsbBoardTestbed::SendUdevEvent(const std::string& devpath, const char* devtype,
                                    std::vector<std::string> properties) {
    static std::atomic<unsigned> sequence{1000};
    properties.push_back("DEVPATH=" + devpath);
    properties.push_back("SUBSYSTEM=usb");
    properties.push_back(std::string("DEVTYPE=") + devtype);
    properties.push_back("SEQNUM=" + std::to_string(sequence++));
    std::string buffer;
    // Each property ends with a NUL, the last one included: "A=1" and "B=2" give "A=1\0B=2\0",
    // eight bytes.
    for (const auto& p : properties) buffer.append(p).push_back('\0');

    // The header of a udev monitor message, as udevd sends it.
    struct Header {
        char prefix[8];
        std::uint32_t magic;
        std::uint32_t headerSize;
        std::uint32_t propertiesOffset;
        std::uint32_t propertiesLength;
        std::uint32_t subsystemHash;
        std::uint32_t devtypeHash;
        std::uint32_t tagBloomHigh;
        std::uint32_t tagBloomLow;
    } header{};
    std::memcpy(header.prefix, "libudev", 8);
    header.magic = htonl(0xfeedcafe);
    // The properties follow the header directly, so the header size and the properties offset are
    // equal.
    header.headerSize = sizeof header;
    header.propertiesOffset = sizeof header;
    header.propertiesLength = static_cast<std::uint32_t>(buffer.size());
    // The hashes go out in network byte order, like the magic value.
    header.subsystemHash = htonl(FilterHash("usb"));
    header.devtypeHash = htonl(FilterHash(devtype));

    // umockdev turns every udev monitor into a socket "event<N>" in its folder.
    const char* root = std::getenv("UMOCKDEV_DIR");
    // Without UMOCKDEV_DIR no monitor sockets can be found, and nothing is sent.
    if (root == nullptr) return;
    glob_t found{};
    // A nonzero result, including finding no match, ends the call with no event sent.
    if (::glob((std::string(root) + "/event[0-9]*").c_str(), GLOB_NOSORT, nullptr, &found) != 0) {
        globfree(&found);
        return;
    }
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, found.gl_pathv[i], sizeof address.sun_path - 1);
        // Each monitor gets a fresh non-blocking socket, closed after one message; a socket or
        // connect failure only skips that monitor, and the send result is ignored.
        const int fd = ::socket(AF_UNIX, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            iovec parts[2] = {{&header, sizeof header}, {buffer.data(), buffer.size()}};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = 2;
            [[maybe_unused]] const auto sent = ::sendmsg(fd, &message, 0);
        }
        ::close(fd);
    }
    globfree(&found);
}

// Returns 0 for an unknown port, otherwise the number of live Client objects.
int UsbBoardTestbed::OpenHandles(int port) const {
    std::lock_guard lock(mLock);
    auto found = mByPort.find(port);
    return found == mByPort.end() ? 0 : found->second->handles.load();
}

// Returns false for an unknown port or an interface outside 0..1. mLock is released before
// device->lock is taken, so the two are never held together here.
bool UsbBoardTestbed::DriverBound(int port, int iface) const {
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mLock);
        auto found = mByPort.find(port);
        if (found == mByPort.end() || iface < 0 || iface > 1) return false;
        device = found->second;
    }
    std::lock_guard lock(device->lock);
    return device->driverBound[static_cast<std::size_t>(iface)];
}

// Returns a copy of the ioctl request codes that Handle has passed on unanswered.
std::set<unsigned long> UsbBoardTestbed::UnhandledRequests() const {
    std::lock_guard lock(mLock);
    return mUnhandled;
}

// Null for an unknown node, including any node after Forget.
std::shared_ptr<UsbBoardTestbed::Device> UsbBoardTestbed::DeviceOf(const std::string& devnode) const {
    std::lock_guard lock(mLock);
    auto found = mByNode.find(devnode);
    return found == mByNode.end() ? nullptr : found->second;
}

// Signal trampoline: TRUE tells umockdev this handler completed the ioctl, FALSE leaves it
// unhandled.
int UsbBoardTestbed::HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    return static_cast<UsbBoardTestbed*>(self)->Handle(client) ? TRUE : FALSE;
}

// Finds the device by node and the Client for this open handle, then answers the request. Each
// handled case completes with a result and errno and returns true; unknown requests are recorded
// and return false.
bool UsbBoardTestbed::Handle(UMockdevIoctlClient* ioctlClient) {
    auto device = DeviceOf(umockdev_ioctl_client_get_devnode(ioctlClient));
    // Nodes no longer in mByNode, such as after Forget, are left unhandled.
    if (!device) return false;
    auto* client = static_cast<Client*>(g_object_get_data(G_OBJECT(ioctlClient), "kestrova-client"));
    // The first ioctl on a handle creates its Client, stored as object data with a destroy notify,
    // so the Client lives as long as the umockdev client and its destructor releases that handle's
    // claims.
    if (client == nullptr) {
        client = new Client(device);
        g_object_set_data_full(G_OBJECT(ioctlClient), "kestrova-client", client,
                               [](gpointer p) { delete static_cast<Client*>(p); });
    }
    const unsigned long request = umockdev_ioctl_client_get_request(ioctlClient);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(ioctlClient);
    auto complete = [&](long result, int error) {
        umockdev_ioctl_client_complete(ioctlClient, result, error);
        return true;
    };
    // Read once per request; an Unplug during this call is seen from the next request on.
    const bool gone = device->gone.load();

    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        if (gone) return complete(-1, ENODEV);
        // Resolves the caller's 4-byte capability word so that the written value reaches the
        // caller.
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
        *reinterpret_cast<std::uint32_t*>(caps->data) = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        g_object_unref(caps);
        return complete(0, 0);
    }
    case USBDEVFS_GETDRIVER: {
        if (gone) return complete(-1, ENODEV);
        UMockdevIoctlData* query = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
        auto& getDriver = *reinterpret_cast<usbdevfs_getdriver*>(query->data);
        bool bound = false;
        // Interface numbers above 1 read as unbound.
        if (getDriver.interface < 2) {
            std::lock_guard lock(device->lock);
            bound = device->driverBound[getDriver.interface];
        }
        if (bound) std::snprintf(getDriver.driver, sizeof getDriver.driver, "usbhid");
        g_object_unref(query);
        // Unbound interfaces answer -1 with ENODATA; bound ones name the driver "usbhid".
        return bound ? complete(0, 0) : complete(-1, ENODATA);
    }
    case USBDEVFS_IOCTL: {
        // Detaching the kernel driver from an interface, and giving it back.
        if (gone) return complete(-1, ENODEV);
        UMockdevIoctlData* command = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
        const auto& driverIoctl = *reinterpret_cast<usbdevfs_ioctl*>(command->data);
        // The fields are copied out before the data is released and the lock taken.
        const int iface = driverIoctl.ifno;
        const auto code = static_cast<unsigned long>(driverIoctl.ioctl_code);
        g_object_unref(command);
        if (iface < 0 || iface > 1) return complete(-1, EINVAL);
        std::lock_guard lock(device->lock);
        auto& bound = device->driverBound[static_cast<std::size_t>(iface)];
        // DISCONNECT unbinds the driver and fails with ENODATA when none is bound; CONNECT rebinds
        // only while no handle claims the interface, otherwise EBUSY.
        if (code == USBDEVFS_DISCONNECT) {
            if (!bound) return complete(-1, ENODATA);
            bound = false;
            return complete(0, 0);
        }
        if (code == USBDEVFS_CONNECT) {
            if (device->claimedBy[static_cast<std::size_t>(iface)] != nullptr) return complete(-1, EBUSY);
            bound = true;
            return complete(0, 0);
        }
        // Any other wrapped ioctl code gets ENOTTY.
        return complete(-1, ENOTTY);
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        if (gone) return complete(-1, ENODEV);
        UMockdevIoctlData* number = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
        // Read as unsigned, so a negative interface number becomes large and fails with EINVAL.
        const unsigned iface = *reinterpret_cast<const unsigned*>(number->data);
        g_object_unref(number);
        if (iface > 1) return complete(-1, EINVAL);
        std::lock_guard lock(device->lock);
        auto& owner = device->claimedBy[iface];
        if (request == USBDEVFS_RELEASEINTERFACE) {
            // Only the claiming handle may release: handle B releasing handle A's claim gets
            // EINVAL.
            if (owner != client) return complete(-1, EINVAL);
            owner = nullptr;
            return complete(0, 0);
        }
        // As the kernel: one handle at a time, and not while a driver holds it.
        if (device->driverBound[iface] || (owner != nullptr && owner != client)) return complete(-1, EBUSY);
        // A handle that claims an interface it already holds succeeds again.
        owner = client;
        return complete(0, 0);
    }
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET:
        // Accepted with no effect while the board is present.
        return gone ? complete(-1, ENODEV) : complete(0, 0);
    case USBDEVFS_CONTROL: {
        if (gone) return complete(-1, ENODEV);
        // The data pointer is resolved as a second buffer of wLength bytes; when it cannot be,
        // AnswerControl gets no buffer and capacity 0, so reads return 0 bytes.
        UMockdevIoctlData* transfer = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ctrltransfer), nullptr);
        auto& ctrl = *reinterpret_cast<usbdevfs_ctrltransfer*>(transfer->data);
        UMockdevIoctlData* data =
            umockdev_ioctl_data_resolve(transfer, offsetof(usbdevfs_ctrltransfer, data), ctrl.wLength, nullptr);
        // Rebuilds the setup packet in bus order from the separate fields of
        // usbdevfs_ctrltransfer, since AnswerControl takes raw setup bytes.
        std::uint8_t setup[kSetupBytes] = {ctrl.bRequestType, ctrl.bRequest,
                                           static_cast<std::uint8_t>(ctrl.wValue), static_cast<std::uint8_t>(ctrl.wValue >> 8),
                                           static_cast<std::uint8_t>(ctrl.wIndex), static_cast<std::uint8_t>(ctrl.wIndex >> 8),
                                           static_cast<std::uint8_t>(ctrl.wLength), static_cast<std::uint8_t>(ctrl.wLength >> 8)};
        const ControlResult result =
            AnswerControl(*device, setup, data != nullptr ? data->data : nullptr, data != nullptr ? ctrl.wLength : 0);
        if (data != nullptr) g_object_unref(data);
        g_object_unref(transfer);
        // Success returns the byte count as the ioctl result; a stall gives -1 with EPIPE.
        return result.status < 0 ? complete(-1, -result.status) : complete(static_cast<long>(result.length), 0);
    }
    case USBDEVFS_SUBMITURB: {
        if (gone) return complete(-1, ENODEV);
        // An accepted URB keeps this reference in the waiting or done queue until it is reaped;
        // only a rejected URB is released here.
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        usbdevfs_urb& urb = UrbOf(urbData);
        UMockdevIoctlData* buffer =
            umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer), urb.buffer_length, nullptr);
        if (buffer != nullptr) g_object_unref(buffer);  // the URB keeps its own reference
        auto* bytes = static_cast<std::uint8_t*>(urb.buffer);
        const auto length = static_cast<std::size_t>(std::max(urb.buffer_length, 0));
        // Control URBs are answered at once: the setup packet heads the buffer and the data stage
        // follows, so a 64-byte buffer leaves 56 bytes of capacity.
        if (urb.type == USBDEVFS_URB_TYPE_CONTROL && length >= kSetupBytes && bytes != nullptr) {
            const ControlResult result = AnswerControl(*device, bytes, bytes + kSetupBytes, length - kSetupBytes);
            urb.status = result.status;
            urb.actual_length = static_cast<int>(result.length);
            client->done.push_back(urbData);
        } else if (urb.type == USBDEVFS_URB_TYPE_INTERRUPT && (urb.endpoint & 0x80) != 0 && bytes != nullptr &&
                   InterfaceOfEndpoint(urb.endpoint) >= 0 && InterfaceOfEndpoint(urb.endpoint) < 2) {
            client->waiting.push_back(urbData);
        } else if (urb.type == USBDEVFS_URB_TYPE_INTERRUPT && device->options.interruptOut && bytes != nullptr &&
                   InterfaceOfEndpoint(urb.endpoint) >= 0 && InterfaceOfEndpoint(urb.endpoint) < 2) {
            const int written = device->board->HostWrite(InterfaceOfEndpoint(urb.endpoint), bytes, length);
            urb.status = written < 0 ? -EPIPE : 0;
            urb.actual_length = written < 0 ? 0 : written;
            client->done.push_back(urbData);
        } else {
            g_object_unref(urbData);
            return complete(-1, EINVAL);
        }
        // Submission succeeds at once; the outcome is only seen when the URB is reaped.
        return complete(0, 0);
    }
    // Both reap forms behave alike here: neither waits longer than kIdleReapWait, and an empty
    // done queue gives EAGAIN.
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        if (gone) {
            // Like the kernel on disconnect: what was in flight ends with ENODEV.
            for (auto* urb : client->waiting) {
                UrbOf(urb).status = -ENODEV;
                UrbOf(urb).actual_length = 0;
                client->done.push_back(urb);
            }
            client->waiting.clear();
        } else {
            CollectInput(*client, kIdleReapWait);
        }
        // A gone device with nothing left to hand back answers ENODEV, so the caller sees the
        // disconnect.
        if (client->done.empty()) return complete(-1, gone ? ENODEV : EAGAIN);
        UMockdevIoctlData* urbData = client->done.front();
        client->done.pop_front();
        // The reaped URB is written as the caller's result pointer; the queue's reference is
        // dropped once it is handed over.
        UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
        umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
        g_object_unref(pointer);
        g_object_unref(urbData);
        return complete(0, 0);
    }
    case USBDEVFS_DISCARDURB: {
        // Matches the caller's URB address against each waiting URB; only waiting URBs can be
        // discarded, so a completed one gives EINVAL.
        const auto address = *reinterpret_cast<const gulong*>(arg->data);
        for (auto it = client->waiting.begin(); it != client->waiting.end(); ++it) {
            if ((*it)->client_addr != address) continue;
            UrbOf(*it).status = -ENOENT;
            UrbOf(*it).actual_length = 0;
            // The discarded URB ends with -ENOENT and moves to done, so the next reap returns it;
            // the loop returns at once because erase invalidates the iterator.
            client->done.push_back(*it);
            client->waiting.erase(it);
            return complete(0, 0);
        }
        return complete(-1, EINVAL);
    }
    // Records the request for UnhandledRequests and returns false so that umockdev does not treat
    // it as answered.
    default: {
        std::lock_guard lock(mLock);
        mUnhandled.insert(request);
        return false;
    }
    }
}

}  // namespace devicetest
