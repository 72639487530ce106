#include "X11KeyHook.h"

#include "channels/VirtualKeys.h"
#include "channels/X11Connection.h"
#include "channels/X11KeyMap.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/record.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace keyhook {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A pipe whose write end wakes the hook thread to stop.
class StopPipe {
public:
    StopPipe() {
        if (::pipe2(mFds, O_CLOEXEC) != 0) mFds[0] = mFds[1] = -1;
    }
    ~StopPipe() {
        for (int fd : mFds)
            if (fd >= 0) ::close(fd);
    }
    StopPipe(const StopPipe&) = delete;
    StopPipe& operator=(const StopPipe&) = delete;
    bool Valid() const { return mFds[0] >= 0; }
    int ReadEnd() const { return mFds[0]; }
    void Signal() const {
        const char byte = 1;
        while (::write(mFds[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

private:
    int mFds[2];
};

class RecordingHook final : public CX11KeyHook {
public:
    RecordingHook(DisplayPtr control, DisplayPtr data, KestrovaHookReceiver receiver, void* context)
        : mControl(std::move(control)), mData(std::move(data)), mReceiver(receiver), mContext(context) {
        XSetIOErrorExitHandler(mControl.get(), &RecordingHook::OnConnectionLost, this);
        XSetIOErrorExitHandler(mData.get(), &RecordingHook::OnConnectionLost, this);
        LoadKeyboardMap();
    }

    ~RecordingHook() override {
        if (mThread.joinable()) {
            mStop.Signal();
            mThread.join();
        }
        if (channels::X11ConnectionClosed(ConnectionNumber(mControl.get())) ||
            channels::X11ConnectionClosed(ConnectionNumber(mData.get())))
            mLost = true;
        if (mRecordContext != 0 && !mLost) {
            XRecordDisableContext(mControl.get(), mRecordContext);
            XRecordFreeContext(mControl.get(), mRecordContext);
            XSync(mControl.get(), False);
        }
        if (mLost) {
            // Closing a connection whose server went away can wait forever for
            // the lock the failed read left behind; the two connections are left.
            (void)mData.release();
            (void)mControl.release();
            return;
        }
        mData.reset();  // before the control connection that made the context
    }

    bool Begin() {
        if (!mStop.Valid()) return false;
        int major = 0, minor = 0;
        if (XRecordQueryVersion(mControl.get(), &major, &minor) == 0) return false;
        XRecordRange* range = XRecordAllocRange();
        if (range == nullptr) return false;
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
        XRecordClientSpec clients = XRecordAllClients;
        mRecordContext = XRecordCreateContext(mControl.get(), 0, &clients, 1, &range, 1);
        XFree(range);
        if (mRecordContext == 0) return false;
        XSync(mControl.get(), False);
        if (XRecordEnableContextAsync(mData.get(), mRecordContext, &RecordingHook::OnRecord,
                                      reinterpret_cast<XPointer>(this)) == 0)
            return false;
        // Key events typed after Install returns must be seen: wait until the recording runs.
        XFlush(mData.get());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!mStarted) {
            if (mLost || std::chrono::steady_clock::now() > deadline) return false;
            pollfd fd {ConnectionNumber(mData.get()), POLLIN, 0};
            ::poll(&fd, 1, 100);
            XRecordProcessReplies(mData.get());
        }
        mThread = std::thread([this] { Run(); });
        return true;
    }

private:
    // The keycode-to-key map is read once; the data connection may not be
    // used for anything but replies once recording runs. A keypad key carries
    // its navigation keysym first and its digit second, and which one it types
    // depends on Num Lock and SHIFT at the moment of the press.
    void LoadKeyboardMap() {
        int first = 0, last = 0;
        XDisplayKeycodes(mControl.get(), &first, &last);
        first = std::max(first, 8);
        last = std::min(last, 255);
        if (last < first) return;
        int perKeycode = 0;
        KeySym* keysyms = XGetKeyboardMapping(mControl.get(), static_cast<KeyCode>(first), last - first + 1,
                                              &perKeycode);
        if (keysyms == nullptr) return;
        for (int code = first; code <= last && perKeycode > 0; ++code) {
            const KeySym* symbols = keysyms + static_cast<std::ptrdiff_t>(code - first) * perKeycode;
            const auto index = static_cast<std::size_t>(code);
            mVirtualKeys[index] = channels::KeysymToVirtualKey(symbols[0]);
            mExtended[index] = channels::KeysymIsExtended(symbols[0]);
            if (perKeycode > 1 && IsKeypadKey(symbols[1])) {
                mNumLockVirtualKeys[index] = channels::KeysymToVirtualKey(symbols[1]);
                mNumLockExtended[index] = channels::KeysymIsExtended(symbols[1]);
            }
        }
        XFree(keysyms);
        mNumLockMask = ModifierMaskOf(XKeysymToKeycode(mControl.get(), XK_Num_Lock));
    }

    // The modifier bit a key is bound to (Num Lock is usually Mod2); 0 when none.
    unsigned ModifierMaskOf(KeyCode keycode) {
        if (keycode == 0) return 0;
        XModifierKeymap* map = XGetModifierMapping(mControl.get());
        if (map == nullptr) return 0;
        unsigned mask = 0;
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < map->max_keypermod; ++i)
                if (map->modifiermap[modifier * map->max_keypermod + i] == keycode) mask |= 1u << modifier;
        XFreeModifiermap(map);
        return mask;
    }

    void Run() {
        const int connection = ConnectionNumber(mData.get());
        for (;;) {
            pollfd fds[2] = {{connection, POLLIN, 0}, {mStop.ReadEnd(), POLLIN, 0}};
            // The time-out also drains anything Xlib read ahead into its buffer.
            const int ready = ::poll(fds, 2, 200);
            if (ready < 0 && errno != EINTR) return;
            if ((fds[1].revents & POLLIN) != 0) return;
            if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                mLost = true;
                return;
            }
            XRecordProcessReplies(mData.get());
            if (mLost) return;
        }
    }

    static void OnConnectionLost(Display*, void* self) { static_cast<RecordingHook*>(self)->mLost = true; }

    static void OnRecord(XPointer closure, XRecordInterceptData* data) {
        auto* self = reinterpret_cast<RecordingHook*>(closure);
        if (data->category == XRecordStartOfData) self->mStarted = true;
        // data_len counts 4-byte units; a key event is one whole 32-byte event.
        if (data->category == XRecordFromServer && data->data != nullptr && data->data_len >= sz_xEvent / 4) {
            xEvent event;
            std::memcpy(&event, data->data, sizeof event);
            const int type = event.u.u.type & 0x7F;
            if (type == KeyPress || type == KeyRelease)
                self->Report(type == KeyPress, event.u.u.detail, event.u.keyButtonPointer.state);
        }
        XRecordFreeData(data);
    }

    // With Num Lock on (and SHIFT up, or the other way round) a keypad key types its digit.
    bool TypesKeypadDigit(unsigned keycode, unsigned state) const {
        if (mNumLockVirtualKeys[keycode] == 0 || mNumLockMask == 0) return false;
        return ((state & mNumLockMask) != 0) != ((state & ShiftMask) != 0);
    }

    void Report(bool press, unsigned keycode, unsigned state) {
        if (keycode > 255) return;
        const bool wasDown = mDown.test(keycode);
        // A release names the key its press named, whatever changed in between.
        if (press && !wasDown) mDigitPressed.set(keycode, TypesKeypadDigit(keycode, state));
        mDown.set(keycode, press);
        const bool digit = mDigitPressed.test(keycode);
        const std::uint8_t virtualKey = digit ? mNumLockVirtualKeys[keycode] : mVirtualKeys[keycode];
        if (virtualKey == 0) return;
        std::uint32_t flags = 1;  // repeat count
        flags |= static_cast<std::uint32_t>(channels::MapVirtualKeyToScanCode(virtualKey)) << 16;
        if (digit ? mNumLockExtended[keycode] : mExtended[keycode]) flags |= 1u << 24;
        if (!press || wasDown) flags |= 1u << 30;
        if (!press) flags |= 1u << 31;
        mReceiver(mContext, virtualKey, flags);
    }

    DisplayPtr mControl;
    DisplayPtr mData;
    KestrovaHookReceiver mReceiver;
    void* mContext;
    XRecordContext mRecordContext = 0;
    StopPipe mStop;
    std::array<std::uint8_t, 256> mVirtualKeys {};
    std::array<bool, 256> mExtended {};
    std::array<std::uint8_t, 256> mNumLockVirtualKeys {};  // keypad keys: the key with Num Lock on
    std::array<bool, 256> mNumLockExtended {};
    unsigned mNumLockMask = 0;
    bool mStarted = false;   // set by the first reply, before the hook thread starts
    std::atomic<bool> mLost {false};  // the display went away
    std::bitset<256> mDown;  // touched only by the hook thread
    std::bitset<256> mDigitPressed;  // keypad keys pressed as digits; hook thread only
    std::thread mThread;
};

}  // namespace

std::unique_ptr<CX11KeyHook> CX11KeyHook::Start(KestrovaHookReceiver receiver, void* context) {
    DisplayPtr control(XOpenDisplay(nullptr));
    if (!control) return nullptr;
    DisplayPtr data(XOpenDisplay(nullptr));
    if (!data) return nullptr;
    channels::InstallX11ErrorHandlers();  // the keystroke back end relies on the same ones
    auto hook = std::make_unique<RecordingHook>(std::move(control), std::move(data), receiver, context);
    if (!hook->Begin()) return nullptr;
    return hook;
}

}  // namespace keyhook
