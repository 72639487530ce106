/*
 * Reports board arrivals and removals from two sources: udev's USB device events, kept when the
 * PRODUCT property names a board, and inotify events on the virtual-board folder. Start opens
 * whichever sources it can, then starts a thread that polls them together with an eventfd, passing
 * each match to the callback on that thread as kDeviceArrival or kDeviceRemoveComplete. Stop
 * writes the eventfd and joins the thread.
 */
#include "device/ControllerChangeDetector.h"

#include "device/BoardId.h"
#include "device/hid/UniqueFd.h"
#include "device/hid/VirtualBoardBackend.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace device {

namespace {

// `text` as a hex number of at most `maxDigits` digits; nothing when it is not one.
std::optional<unsigned long> HexNumber(const std::string& text, std::size_t maxDigits) {
    // Every character must be a hex digit, so strtoul consumes the whole text, and eight digits
    // still fit an unsigned long: "1a2b" gives 6699.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        return std::nullopt;
    }
    return std::strtoul(text.c_str(), nullptr, 16);
}

// The hex number after `tag` up to `end`, as the path test reads it.
std::optional<unsigned long> HexField(const std::string& upper, std::string_view tag, char end) {
    // Uses the first occurrence of tag; the field runs to `end` or to the end of the text, so in
    // "VID_1A2B&PID_3C" the PID field is "3C".
    const auto at = upper.find(tag);
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + tag.size();
    const auto to = upper.find(end, from);
    return HexNumber(upper.substr(from, to == std::string::npos ? std::string::npos : to - from), 8);
}

// udev's PRODUCT property of a USB device: "vid/pid/release" in lower-case hex.
bool IsBoardProductProperty(const char* product) {
    // Vendor and product must each be one to four hex digits and the release is not looked at, so
    // "1a2b/3c/100" reads as vendor 0x1a2b, product 0x3c.
    if (product == nullptr) return false;
    const std::string text(product);
    const auto first = text.find('/');
    if (first == std::string::npos) return false;
    const auto second = text.find('/', first + 1);
    if (second == std::string::npos) return false;
    const auto vendor = HexNumber(text.substr(0, first), 4);
    const auto id = HexNumber(text.substr(first + 1, second - first - 1), 4);
    return vendor && id && IsBoardVendor(static_cast<std::uint16_t>(*vendor)) &&
           IsBoardProduct(static_cast<std::uint16_t>(*id));
}

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

}  // namespace

std::uint32_t UsbDeviceEvent(const char* action, const char* product) {
    // A null action, a non-board product or any action besides add and remove, such as change,
    // gives 0, which Run does not pass on.
    if (action == nullptr || !IsBoardProductProperty(product)) return 0;
    if (std::strcmp(action, "add") == 0) return kDeviceArrival;
    if (std::strcmp(action, "remove") == 0) return kDeviceRemoveComplete;
    return 0;
}

bool PathBelongsToBoardInterface(const std::string& path, int interfaceIndex) {
    std::string upper(path);
    // Upper-casing lets lower-case tags and digits match. The interface field ends at '#' and is
    // compared as a hex number, so "MI_01#" matches index 1; vendor and product above 0xFFFF are
    // rejected before the 16-bit casts would cut them.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto vendor = HexField(upper, "VID_", '&');
    const auto product = HexField(upper, "PID_", '&');
    const auto iface = HexField(upper, "MI_", '#');
    if (!vendor || !product || !iface) return false;
    if (*vendor > 0xFFFF || *product > 0xFFFF) return false;
    return IsBoardVendor(static_cast<std::uint16_t>(*vendor)) && IsBoardProduct(static_cast<std::uint16_t>(*product)) &&
           *iface == static_cast<unsigned long>(interfaceIndex);
}

// The sources the thread polls, opened before it starts.
class ControllerChangeDetector::Watch {
public:
    std::unique_ptr<udev, UdevDeleter> udevContext;
    std::unique_ptr<udev_monitor, UdevDeleter> monitor;
    hid::UniqueFd inotify;

    // If filtering or enabling fails the monitor is dropped, so Run leaves it out of the poll.
    bool OpenUsb() {
        udevContext.reset(udev_new());
        if (!udevContext) return false;
        monitor.reset(udev_monitor_new_from_netlink(udevContext.get(), "udev"));
        if (!monitor) return false;
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", "usb_device") < 0 ||
            udev_monitor_enable_receiving(monitor.get()) < 0) {
            monitor.reset();
            return false;
        }
        return true;
    }

    bool OpenFolder(const std::filesystem::path& folder) {
        std::error_code error;
        // A failure to create the folder is ignored here; adding the watch then fails if the
        // folder does not exist. The descriptor is non-blocking so a read never stalls the thread.
        std::filesystem::create_directories(folder, error);
        inotify.Reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        if (!inotify.Valid()) return false;
        // A board appears by a rename into place and goes by deletion.
        const std::uint32_t mask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
        if (::inotify_add_watch(inotify.Get(), folder.c_str(), mask) < 0) {
            inotify.Reset();
            return false;
        }
        return true;
    }
};

ControllerChangeDetector::ControllerChangeDetector()
    : ControllerChangeDetector(Sources{true, hid::VirtualBoardBackend::DefaultFolder()}) {}

ControllerChangeDetector::ControllerChangeDetector(Sources sources) : mSources(std::move(sources)) {}

ControllerChangeDetector::~ControllerChangeDetector() { Stop(); }

bool ControllerChangeDetector::Start(ChangeCallback callback, void* user) {
    // A second Start while the thread runs returns false. The sources are opened here so failure
    // reaches the caller, and the Watch is moved into the thread, which owns it until Run returns.
    if (mThread.joinable()) return false;
    auto watch = std::make_unique<Watch>();
    // Either source may be missing (no udev in a container, no runtime folder);
    // the other still works.
    const bool usb = mSources.usb && watch->OpenUsb();
    const bool folder = !mSources.virtualBoards.empty() && watch->OpenFolder(mSources.virtualBoards);
    if (!usb && !folder) return false;
    mStopFd.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!mStopFd.Valid()) return false;
    mCallback = std::move(callback);
    mUser = user;
    mThread = std::thread([this, w = std::move(watch)] { Run(*w); });
    return true;
}

void ControllerChangeDetector::Stop() {
    // Does nothing when no thread runs. Writing 1 makes the eventfd readable, which wakes poll at
    // entry 0 and ends Run; the fd is closed only after the join.
    if (!mThread.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(mStopFd.Get(), &one, sizeof one);
    mThread.join();
    mStopFd.Reset();
}

void ControllerChangeDetector::Run(Watch& watch) {
    auto tell = [this](std::uint32_t event) {
        if (mCallback) mCallback(event, mUser);
    };
    for (;;) {
        // The stop fd is always entry 0; the monitor and inotify entries are added only when open,
        // and count says how many are in use.
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        fds[count++] = {mStopFd.Get(), POLLIN, 0};
        const int monitorFd = watch.monitor ? udev_monitor_get_fd(watch.monitor.get()) : -1;
        if (monitorFd >= 0) fds[count++] = {monitorFd, POLLIN, 0};
        if (watch.inotify.Valid()) fds[count++] = {watch.inotify.Get(), POLLIN, 0};
        // A signal interrupting poll retries; any other poll error ends the thread without a
        // callback.
        if (::poll(fds.data(), count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the stop fd, error included, ends the thread before the other entries of
        // that round are handled.
        if (fds[0].revents != 0) return;
        for (nfds_t i = 1; i < count; ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            if (fds[i].fd == monitorFd) {
                std::unique_ptr<udev_device, UdevDeleter> device(udev_monitor_receive_device(watch.monitor.get()));
                if (!device) continue;
                const std::uint32_t event = UsbDeviceEvent(udev_device_get_action(device.get()),
                                                           udev_device_get_property_value(device.get(), "PRODUCT"));
                if (event != 0) tell(event);
            } else {
                alignas(inotify_event) char buffer[4096];
                const ssize_t got = ::read(watch.inotify.Get(), buffer, sizeof buffer);
                for (ssize_t at = 0; got > 0 && at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    // The offset moves past the record before the checks, so skipped records are
                    // still stepped over; a record reaching past the bytes read is not used.
                    // Events without a name, or whose name starts with '.', are ignored.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    if (at > got || event->len == 0 || event->name[0] == '.' || event->name[0] == '\0') continue;
                    // Each record yields at most one event, arrival taking precedence when both
                    // kinds of bit are set.
                    if (event->mask & (IN_CREATE | IN_MOVED_TO)) tell(kDeviceArrival);
                    else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) tell(kDeviceRemoveComplete);
                }
            }
        }
    }
}

}  // namespace device
