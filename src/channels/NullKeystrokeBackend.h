#pragma once

#include "channels/KeystrokeBackend.h"

namespace channels {

// Stands in when there is no display: nothing is sent and no window exists.
class NullKeystrokeBackend final : public IKeystrokeBackend {
public:
    bool Available() const override { return false; }
    void KeyEvent(std::uint8_t, std::uint8_t, std::uint32_t) override {}
    bool SendKeyMessage(WindowHandle, std::uint32_t, std::uint64_t, std::uint32_t, bool) override { return false; }
    bool IsWindow(WindowHandle) override { return false; }
    WindowHandle GetForegroundWindow() override { return 0; }
    bool SetForegroundWindow(WindowHandle) override { return false; }
    WindowHandle FindWindow(const std::string&, const std::string&) override { return 0; }
    WindowHandle FindChildWindow(WindowHandle, const std::string&, const std::string&) override { return 0; }
    std::string WindowText(WindowHandle) override { return {}; }
    std::string WindowClass(WindowHandle) override { return {}; }
    WindowHandle ParentWindow(WindowHandle) override { return 0; }
    int WindowProcessId(WindowHandle) override { return 0; }
    WindowHandle WindowFromPoint(int, int) override { return 0; }
};

}  // namespace channels
