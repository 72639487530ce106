#pragma once

#include "channels/KeystrokeBackend.h"
#include "fsuipc/KeyTable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace channels {

enum class KeyPhase : int { PressAndRelease = 0, DownOnly = 1, UpOnly = 2 };

enum class SendMode : int {
    ForegroundKeys = 0,
    SwitchKeys = 1,
    SendMessages = 2,
    PostMessages = 3,
    MagentaMessages = 4,
};

// Types one key script. Made for one run of a keystroke action.
class CSendText {
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    // `sleeper` stands in for the thread's sleep (tests record the pauses).
    explicit CSendText(IKeystrokeBackend& backend, Sleeper sleeper = {});

    // False when `target` was given but is no window; true when the script ran.
    bool Send(const std::string& script, WindowHandle target, SendMode mode, std::uint8_t switchFocus,
              std::uint8_t leaveFocus);

private:
    // Runs the token whose "<" is at `index`; returns where the walk goes on.
    std::size_t RunToken(const std::string& script, std::size_t index, SendMode mode);
    void SendKey(std::uint8_t code, SendMode mode, bool isVirtualKey, bool extended, KeyPhase phase);
    void SendMessageKey(std::uint8_t code, std::uint8_t virtualKey, std::uint8_t scan, bool extended, SendMode mode,
                        KeyPhase phase);
    // The modifiers a character's key scan needs that the script does not hold already.
    std::vector<std::uint8_t> ModifiersToAdd(std::uint16_t keyScan) const;
    // Message modes: releases, latest first, what the script left held.
    void ReleaseHeldKeys(SendMode mode);
    // With switching on: false when the target is gone; raises it when it is not in front.
    bool EnsureTargetInFront();
    void BringToForeground(WindowHandle window);
    void Pause(std::chrono::milliseconds duration);

    IKeystrokeBackend& mBackend;
    Sleeper mSleeper;
    fsuipc::KeyTable mKeys;
    std::uint8_t mSwitchFocus = 0;
    WindowHandle mTarget = 0;
    std::vector<std::uint8_t> mHeldKeys;  // message modes: keys pressed down only, in order
};

// Makes `window` the foreground window.
void BringToForeground(IKeystrokeBackend& backend, WindowHandle window);

// Seconds of a DELAY token: leading digits after optional blanks and sign, as
// atoi reads them; no digits, or a negative count, is 0.
int DelaySeconds(const std::string& text);

}  // namespace channels
