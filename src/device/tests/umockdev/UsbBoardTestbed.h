#pragma once

#include "board-emulator/BoardEmulator.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace devicetest {

// How an emulated board differs from the plain one.
struct UsbBoardOptions {
    // Answers a request for string 0 with its serial number instead of the
    // language list, as some boards do.
    bool string0IsSerial = false;
    // Takes output reports on interrupt OUT endpoints; without them the host
    // sends them as SET_REPORT requests on the control endpoint.
    bool interruptOut = false;
    // A kernel driver holds both interfaces until the host detaches it.
    bool kernelDriver = false;
    // Only the port interface is there (a board the host must not offer).
    bool onlyFirstInterface = false;
};

// A USB bus inside a umockdev testbed: each plugged board has the sysfs
// entry, descriptors and usbdevfs node of a real one, and the ioctls that
// libusb issues on that node are answered by the board's firmware model.
// Must be created before libusb is initialised and outlive its last user.
class UsbBoardTestbed {
public:
    UsbBoardTestbed();
    ~UsbBoardTestbed();
    UsbBoardTestbed(const UsbBoardTestbed&) = delete;
    UsbBoardTestbed& operator=(const UsbBoardTestbed&) = delete;

    // Why the testbed cannot reach the code under test (umockdev's preload
    // library is not in the process), or empty when it can.
    std::string Unavailable() const;

    // Plugs a board into port `port` (1..7) of bus 1, with a new device
    // number as the kernel gives on every plug. Returns its sysfs path.
    std::string Plug(std::shared_ptr<boardemu::BoardEmulator> board, int port, UsbBoardOptions options = {});
    // Pulls the board out: its transfers end with ENODEV and the device
    // leaves sysfs with a remove event. Handles the host still holds stay
    // answered (with ENODEV) until Forget.
    void Unplug(int port);
    // Drops what is left of an unplugged board once the host closed it.
    void Forget(int port);

    // Sends the udev remove event of the unplugged board at `port` with the
    // properties udevd gives it (PRODUCT, TYPE, BUSNUM, DEVNUM, ...). The
    // testbed's own remove event carries only path, subsystem and node, and
    // the sysfs entry a listener could fill the rest from is gone. (Its add
    // event is complete: libudev reads the properties from sysfs.)
    void SendRemoveEvent(int port);

    // usbdevfs handles open on the board at `port` (one per libusb handle).
    int OpenHandles(int port) const;
    // Whether the kernel driver holds interface `iface` of the board at `port`.
    bool DriverBound(int port, int iface) const;
    // ioctl requests the handler did not know, as hex numbers.
    std::set<unsigned long> UnhandledRequests() const;

    // What the emulated boards carry.
    static std::vector<std::uint8_t> DeviceDescriptor(const boardemu::BoardIdentity& identity);
    static std::vector<std::uint8_t> ConfigDescriptor(const UsbBoardOptions& options);
    static std::vector<std::uint8_t> ReportDescriptor(int interfaceNumber);

    struct Device;
    struct Client;

private:
    // One udev monitor message to every listener in the testbed.
    static void SendUdevEvent(const std::string& devpath, const char* devtype, std::vector<std::string> properties);
    static int HandleIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    bool Handle(UMockdevIoctlClient* client);
    std::shared_ptr<Device> DeviceOf(const std::string& devnode) const;

    UMockdevTestbed* mTestbed = nullptr;
    UMockdevIoctlBase* mHandler = nullptr;
    int mNextDeviceNumber = 2;  // 1 is the root hub's

    mutable std::mutex mLock;  // guards the fields below; the handler runs on umockdev's own thread
    std::map<std::string, std::shared_ptr<Device>> mByNode;  // usbdevfs node → board
    std::map<int, std::shared_ptr<Device>> mByPort;
    std::set<unsigned long> mUnhandled;
};

}  // namespace devicetest
