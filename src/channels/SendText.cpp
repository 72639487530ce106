#include "SendText.h"

#include "VirtualKeys.h"
#include "fsuipc/FSUIPCWriter.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace channels {
namespace {

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::size_t FindIgnoringCase(const std::string& text, const std::string& what, std::size_t from) {
    if (from > text.size()) return std::string::npos;
    auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), what.begin(), what.end(),
                          [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); });
    return it == text.end() ? std::string::npos : static_cast<std::size_t>(it - text.begin());
}

bool IsMessageMode(SendMode mode) {
    return mode == SendMode::SendMessages || mode == SendMode::PostMessages || mode == SendMode::MagentaMessages;
}

bool Presses(KeyPhase phase) { return phase != KeyPhase::UpOnly; }
bool Releases(KeyPhase phase) { return phase != KeyPhase::DownOnly; }

constexpr std::chrono::milliseconds kMaxDelay {fsuipc::CFSUIPCWriter::kMaxPauseMs};

}  // namespace

int DelaySeconds(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long seconds = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        seconds = std::min<long long>(seconds * 10 + (text[i] - '0'), INT_MAX);
    return negative ? 0 : static_cast<int>(seconds);
}

void BringToForeground(IKeystrokeBackend& backend, WindowHandle window) { backend.SetForegroundWindow(window); }

CSendText::CSendText(IKeystrokeBackend& backend, Sleeper sleeper)
    : mBackend(backend), mSleeper(std::move(sleeper)), mKeys(fsuipc::BuildKeyTable()) {}

void CSendText::Pause(std::chrono::milliseconds duration) {
    if (mSleeper)
        mSleeper(duration);
    else
        fsuipc::CFSUIPCWriter::PauseFor(duration);  // over at once when the program ends
}

void CSendText::BringToForeground(WindowHandle window) { channels::BringToForeground(mBackend, window); }

bool CSendText::EnsureTargetInFront() {
    if (!mBackend.IsWindow(mTarget)) return false;
    if (mBackend.GetForegroundWindow() != mTarget) BringToForeground(mTarget);
    return true;
}

bool CSendText::Send(const std::string& script, WindowHandle target, SendMode mode, std::uint8_t switchFocus,
                     std::uint8_t leaveFocus) {
    mTarget = target;
    mHeldKeys.clear();
    if (IsMessageMode(mode)) {
        mSwitchFocus = 0;
        if (!mBackend.IsWindow(target)) return false;
        for (std::size_t i = 0; i < script.size();) {
            if (script[i] == '<') {
                i = RunToken(script, i, mode);
            } else {
                SendKey(static_cast<std::uint8_t>(script[i]), mode, false, false, KeyPhase::PressAndRelease);
                ++i;
            }
        }
        // Key messages leave modifiers held for the target's later messages:
        // what the script holds ends with the script.
        ReleaseHeldKeys(mode);
        return true;
    }

    mSwitchFocus = target == 0 ? 0 : switchFocus;
    if (target != 0 && !mBackend.IsWindow(target)) return false;
    WindowHandle previous = 0;
    if (mSwitchFocus != 0) {
        const WindowHandle foreground = mBackend.GetForegroundWindow();
        if (foreground != target) previous = foreground;
        if (mBackend.IsWindow(target)) {
            BringToForeground(target);
            Pause(std::chrono::milliseconds(500));
        }
    }
    for (std::size_t i = 0; i < script.size();) {
        if (script[i] == '<') {
            // Switching sends its tokens as foreground keys with the focus checks.
            i = RunToken(script, i, SendMode::ForegroundKeys);
            continue;
        }
        if (mSwitchFocus != 0 && !EnsureTargetInFront()) break;  // the target is gone: drop the rest
        SendKey(static_cast<std::uint8_t>(script[i]), SendMode::ForegroundKeys, false, false,
                KeyPhase::PressAndRelease);
        ++i;
    }
    if (mSwitchFocus != 0 && leaveFocus == 0 && previous != 0) {
        BringToForeground(previous);
        Pause(std::chrono::milliseconds(500));
    }
    return true;
}

std::size_t CSendText::RunToken(const std::string& script, std::size_t index, SendMode mode) {
    const bool upTag = index + 1 < script.size() && script[index + 1] == '/';
    KeyPhase phase = upTag ? KeyPhase::UpOnly : KeyPhase::DownOnly;
    const std::size_t nameStart = index + (upTag ? 2 : 1);
    const std::size_t close = nameStart <= script.size() ? script.find('>', nameStart) : std::string::npos;
    // No closing ">": drop the "<" (or "</") and the character after it.
    if (close == std::string::npos) return nameStart + 1;

    const std::string name = UpperCase(script.substr(nameStart, close - nameStart));
    const std::size_t next = close + 1;
    const auto entry = mKeys.find(name);
    if (entry == mKeys.end()) return next;  // unknown names send nothing
    const fsuipc::KeyInfo& key = entry->second;

    if (key.code == fsuipc::kDelayCode) {
        const std::string closing = "</" + name + ">";
        const std::size_t end = FindIgnoringCase(script, closing, next);
        if (end == std::string::npos) return next + 1;
        const int seconds = DelaySeconds(script.substr(next, end - next));
        // A stored DELAY of days is a slip: no pause is longer than an action's longest.
        if (seconds > 0) Pause(std::min<std::chrono::milliseconds>(std::chrono::seconds(seconds), kMaxDelay));
        return end + closing.size();
    }

    if (key.isVirtualKey == 0 || key.hold == 0) phase = KeyPhase::PressAndRelease;
    if (mode == SendMode::ForegroundKeys && mTarget != 0 && mSwitchFocus != 0 && !EnsureTargetInFront()) return next;
    SendKey(key.code, mode, key.isVirtualKey != 0, key.extended == 1, phase);
    return next;
}

void CSendText::SendKey(std::uint8_t code, SendMode mode, bool isVirtualKey, bool extended, KeyPhase phase) {
    const std::uint16_t keyScan = isVirtualKey ? code : VkKeyScan(static_cast<char>(code));
    const auto virtualKey = static_cast<std::uint8_t>(keyScan & 0xFF);
    const std::uint8_t scan = MapVirtualKeyToScanCode(virtualKey);
    if (IsMessageMode(mode)) {
        // A window message carries no keyboard state, so the modifiers a
        // character needs go with it, as a keyboard would send them.
        const auto modifiers = !isVirtualKey && phase == KeyPhase::PressAndRelease ? ModifiersToAdd(keyScan)
                                                                                   : std::vector<std::uint8_t> {};
        for (const std::uint8_t modifier : modifiers)
            SendMessageKey(modifier, modifier, MapVirtualKeyToScanCode(modifier), false, mode, KeyPhase::DownOnly);
        SendMessageKey(code, virtualKey, scan, extended, mode, phase);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            SendMessageKey(*it, *it, MapVirtualKeyToScanCode(*it), false, mode, KeyPhase::UpOnly);
        return;
    }
    const std::uint32_t flags = extended ? kKeyEventExtendedKey : 0;
    if (Presses(phase)) {
        Pause(std::chrono::milliseconds(10));
        mBackend.KeyEvent(virtualKey, scan, flags);
    }
    if (Releases(phase)) {
        Pause(std::chrono::milliseconds(50));
        mBackend.KeyEvent(virtualKey, scan, flags | kKeyEventKeyUp);
    }
}

std::vector<std::uint8_t> CSendText::ModifiersToAdd(std::uint16_t keyScan) const {
    std::vector<std::uint8_t> modifiers;
    if (keyScan == 0xFFFF) return modifiers;  // no key types it
    const std::pair<std::uint16_t, std::uint8_t> needs[] = {
        {kVkScanShift, kVkShift}, {kVkScanControl, kVkControl}, {kVkScanAlt, kVkMenu}};
    for (const auto& [bit, modifier] : needs) {
        const bool held = std::find(mHeldKeys.begin(), mHeldKeys.end(), modifier) != mHeldKeys.end();
        if ((keyScan & bit) != 0 && !held) modifiers.push_back(modifier);
    }
    return modifiers;
}

void CSendText::ReleaseHeldKeys(SendMode mode) {
    while (!mHeldKeys.empty()) {
        const std::uint8_t key = mHeldKeys.back();
        SendMessageKey(key, key, MapVirtualKeyToScanCode(key), false, mode, KeyPhase::UpOnly);
    }
}

void CSendText::SendMessageKey(std::uint8_t code, std::uint8_t virtualKey, std::uint8_t scan, bool extended,
                               SendMode mode, KeyPhase phase) {
    const bool wait = mode != SendMode::PostMessages;
    const std::uint32_t base = (extended ? 1u << 24 : 0u) + (static_cast<std::uint32_t>(scan) << 16);
    const std::uint32_t downData = base + 1;
    const std::uint32_t upData = base + 0xC0000001u;
    const std::uint32_t flags = extended ? kKeyEventExtendedKey : 0;
    // Some cockpit displays read the modifier from the keyboard itself, so it is really held.
    const bool holdModifier = mode == SendMode::MagentaMessages &&
                              (virtualKey == kVkShift || virtualKey == kVkControl || virtualKey == kVkMenu);
    if (Presses(phase)) {
        if (holdModifier) {
            Pause(std::chrono::milliseconds(1));
            mBackend.KeyEvent(virtualKey, scan, flags);
        }
        mBackend.SendKeyMessage(mTarget, kWmKeyDown, virtualKey, downData, wait);
        if (phase == KeyPhase::PressAndRelease) {
            const auto character = static_cast<std::int64_t>(static_cast<std::int8_t>(code));
            mBackend.SendKeyMessage(mTarget, kWmChar, static_cast<std::uint64_t>(character), downData, wait);
        }
    }
    if (Releases(phase)) {
        if (holdModifier) {
            Pause(std::chrono::milliseconds(5));
            mBackend.KeyEvent(virtualKey, scan, flags | kKeyEventKeyUp);
        }
        mBackend.SendKeyMessage(mTarget, kWmKeyUp, virtualKey, upData, wait);
    }
    if (phase == KeyPhase::DownOnly) {
        if (std::find(mHeldKeys.begin(), mHeldKeys.end(), virtualKey) == mHeldKeys.end())
            mHeldKeys.push_back(virtualKey);
    } else if (phase == KeyPhase::UpOnly) {
        mHeldKeys.erase(std::remove(mHeldKeys.begin(), mHeldKeys.end(), virtualKey), mHeldKeys.end());
    }
}

}  // namespace channels
