#pragma once

#include "device/hid/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace device {

// (event, user value): 0x8000 a board arrived, 0x8004 a board was removed.
// Called on the detector thread; it must only hand the news on (post to the
// GUI thread), never touch the controllers.
using ChangeCallback = std::function<int(std::uint32_t event, void* user)>;

constexpr std::uint32_t kDeviceArrival = 0x8000;
constexpr std::uint32_t kDeviceRemoveComplete = 0x8004;

// Whether a device path that carries "VID_xxxx&PID_xxxx&MI_xx#" names
// interface `interfaceIndex` of a board.
bool PathBelongsToBoardInterface(const std::string& path, int interfaceIndex);

// What a udev event of a USB device means to us: its action ("add",
// "remove", …) and its PRODUCT property ("7c0/3ea/1020") give 0x8000, 0x8004,
// or 0 for anything else.
std::uint32_t UsbDeviceEvent(const char* action, const char* product);

// Watches for boards coming and going: a udev monitor on USB devices for
// real boards and inotify on the virtual-board folder. Each board gives one
// arrival and one removal, although both its interfaces come and go.
class ControllerChangeDetector {
public:
    struct Sources {
        bool usb = true;                      // the udev monitor
        std::filesystem::path virtualBoards;  // empty: none
    };

    // Real boards and virtual boards in <runtime>/boards.
    ControllerChangeDetector();
    explicit ControllerChangeDetector(Sources sources);
    ~ControllerChangeDetector();  // stops
    ControllerChangeDetector(const ControllerChangeDetector&) = delete;
    ControllerChangeDetector& operator=(const ControllerChangeDetector&) = delete;

    // Starts the detector thread; false when it already runs or no source
    // could be watched.
    bool Start(ChangeCallback callback, void* user);
    // Ends the thread and waits for it; nothing happens when none runs.
    void Stop();
    bool IsRunning() const { return mThread.joinable(); }

private:
    class Watch;
    void Run(Watch& watch);

    Sources mSources;
    ChangeCallback mCallback;
    void* mUser = nullptr;
    hid::UniqueFd mStopFd;  // an eventfd, readable once Stop was called
    std::thread mThread;
};

}  // namespace device
