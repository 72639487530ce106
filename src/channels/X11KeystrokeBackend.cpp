#include "X11KeystrokeBackend.h"

#include "VirtualKeys.h"
#include "X11Connection.h"
#include "X11KeyMap.h"
#include "common/Log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace channels {
namespace {

constexpr const char* kLogCategory = "sendText";

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

template <typename T>
struct XFreeDeleter {
    void operator()(T* data) const { XFree(data); }
};

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    if (b == nullptr) return a.empty();
    const std::string other(b);
    return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

class X11KeystrokeBackend final : public IKeystrokeBackend {
public:
    X11KeystrokeBackend(Display* display, common::CLog* log) : mDisplay(display), mLog(log) {
        XSetIOErrorExitHandler(display, &X11KeystrokeBackend::OnConnectionLost, this);
        mRoot = DefaultRootWindow(display);
        auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
        mActiveWindowAtom = atom("_NET_ACTIVE_WINDOW");
        mSupportedAtom = atom("_NET_SUPPORTED");
        mSupportingWmCheckAtom = atom("_NET_SUPPORTING_WM_CHECK");
        mWmNameAtom = atom("_NET_WM_NAME");
        mUtf8Atom = atom("UTF8_STRING");
        mWmPidAtom = atom("_NET_WM_PID");
        mWmStateAtom = atom("WM_STATE");
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        mHasXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != False;
        if (!mHasXTest && log != nullptr)
            log->Write(3, kLogCategory, "The X display has no XTest extension: keys to the foreground window are not sent");
    }

    ~X11KeystrokeBackend() override {
        // Closing a connection whose server went away can wait forever for the
        // lock a failed call on another thread left behind; it is left instead.
        if (mLost) (void)mDisplay.release();
    }

    X11KeystrokeBackend(const X11KeystrokeBackend&) = delete;
    X11KeystrokeBackend& operator=(const X11KeystrokeBackend&) = delete;

    bool Available() const override { return true; }

    void KeyEvent(std::uint8_t virtualKey, std::uint8_t, std::uint32_t flags) override {
        std::lock_guard lock(mMutex);
        if (!Connected() || !mHasXTest) return;
        const KeyCode keycode = KeycodeOf(virtualKey, (flags & kKeyEventExtendedKey) != 0);
        if (keycode == 0) return;
        XTestFakeKeyEvent(Dpy(), keycode, (flags & kKeyEventKeyUp) == 0 ? True : False, CurrentTime);
        XSync(Dpy(), False);
    }

    bool SendKeyMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::uint32_t lParam,
                        bool wait) override {
        // X clients make the text of a key press themselves; there is no character message.
        if (message == kWmChar) return true;
        if (message != kWmKeyDown && message != kWmKeyUp) return false;
        std::lock_guard lock(mMutex);
        if (!Connected()) return false;
        const auto virtualKey = static_cast<std::uint8_t>(wParam & 0xFF);
        const Window target = static_cast<Window>(window);
        const bool down = message == kWmKeyDown;
        // As on a real keyboard the state is the one before this key changed it.
        auto held = mMessageModifiers.find(target);
        unsigned state = PhysicalModifiers() | (held == mMessageModifiers.end() ? 0u : held->second);
        KeyCode keycode = 0;
        if (auto placed = CharacterKey(virtualKey, state)) {
            keycode = placed->first;
            state = placed->second;
        } else {
            keycode = KeycodeOf(virtualKey, (lParam & (1u << 24)) != 0);
        }
        if (keycode == 0 || window == 0) return false;

        XKeyEvent event {};
        event.type = down ? KeyPress : KeyRelease;
        event.display = Dpy();
        event.window = target;
        event.root = mRoot;
        event.subwindow = None;
        event.time = CurrentTime;
        event.x = event.y = event.x_root = event.y_root = 1;
        event.state = state;
        event.keycode = keycode;
        event.same_screen = True;

        ClearLastX11Error();
        XEvent wrapped {};
        wrapped.xkey = event;
        const Status status = XSendEvent(Dpy(), target, True, down ? KeyPressMask : KeyReleaseMask, &wrapped);
        if (wait)
            XSync(Dpy(), False);
        else
            XFlush(Dpy());
        TrackMessageModifier(target, virtualKey, down);
        return status != 0 && LastX11Error() == 0;
    }

    bool IsWindow(WindowHandle window) override {
        if (window == 0) return false;
        std::lock_guard lock(mMutex);
        return Connected() && Exists(static_cast<Window>(window));
    }

    WindowHandle GetForegroundWindow() override {
        std::lock_guard lock(mMutex);
        if (!Connected()) return 0;
        if (WindowManagerKeepsActiveWindow()) {
            auto active = WindowProperty(mRoot, mActiveWindowAtom, XA_WINDOW);
            return active ? *active : 0;
        }
        Window focus = None;
        int revert = 0;
        XGetInputFocus(Dpy(), &focus, &revert);
        return focus == None || focus == PointerRoot ? 0 : focus;
    }

    bool SetForegroundWindow(WindowHandle window) override {
        std::lock_guard lock(mMutex);
        const Window target = static_cast<Window>(window);
        if (!Connected() || window == 0 || !Exists(target)) return false;
        ClearLastX11Error();
        if (WindowManagerKeepsActiveWindow()) {
            // Ask the window manager; source 2 (a pager) is honoured by focus-stealing prevention.
            XEvent request {};
            request.xclient.type = ClientMessage;
            request.xclient.window = ClientOf(TopLevelAncestor(target));
            request.xclient.message_type = mActiveWindowAtom;
            request.xclient.format = 32;
            request.xclient.data.l[0] = 2;
            request.xclient.data.l[1] = CurrentTime;
            XSendEvent(Dpy(), mRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        } else {
            XRaiseWindow(Dpy(), TopLevelAncestor(target));
            XSetInputFocus(Dpy(), target, RevertToParent, CurrentTime);
        }
        XSync(Dpy(), False);
        return LastX11Error() == 0;
    }

    WindowHandle FindWindow(const std::string& className, const std::string& title) override {
        std::lock_guard lock(mMutex);
        if (!Connected()) return 0;
        for (Window window : TopLevelWindows())
            if (Matches(window, className, title)) return window;
        return 0;
    }

    WindowHandle FindChildWindow(WindowHandle parent, const std::string& className, const std::string& title) override {
        std::lock_guard lock(mMutex);
        if (!Connected() || parent == 0) return 0;
        auto children = Children(static_cast<Window>(parent));
        // Topmost child first.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (Matches(*it, className, title)) return *it;
        return 0;
    }

    std::string WindowText(WindowHandle window) override {
        std::lock_guard lock(mMutex);
        if (!Connected()) return {};
        return Title(static_cast<Window>(window));
    }

    std::string WindowClass(WindowHandle window) override {
        std::lock_guard lock(mMutex);
        if (!Connected()) return {};
        auto names = ClassNames(static_cast<Window>(window));
        return names ? names->second : std::string();
    }

    WindowHandle ParentWindow(WindowHandle window) override {
        std::lock_guard lock(mMutex);
        const Window w = static_cast<Window>(window);
        if (!Connected() || window == 0 || !Exists(w)) return 0;
        const Window top = TopLevelAncestor(w);
        if (w == top || w == ClientOf(top)) return 0;
        auto parent = Parent(w);
        return parent && *parent != mRoot ? *parent : 0;
    }

    int WindowProcessId(WindowHandle window) override {
        std::lock_guard lock(mMutex);
        if (!Connected()) return 0;
        // Child windows rarely carry the owner; their top-level window does.
        Window w = static_cast<Window>(window);
        while (w != 0 && w != mRoot) {
            if (auto pid = WindowProperty(w, mWmPidAtom, XA_CARDINAL)) return static_cast<int>(*pid);
            auto parent = Parent(w);
            if (!parent) break;
            w = *parent;
        }
        return 0;
    }

    WindowHandle WindowFromPoint(int x, int y) override {
        std::lock_guard lock(mMutex);
        if (!Connected()) return 0;
        // Walk down the mapped children that contain the point.
        Window current = mRoot;
        int currentX = x, currentY = y;
        for (int depth = 0; depth < 64; ++depth) {
            Window child = None, unused = None;
            int childX = 0, childY = 0;
            ClearLastX11Error();
            if (XTranslateCoordinates(Dpy(), current, current, currentX, currentY, &childX, &childY, &child) == 0 ||
                LastX11Error() != 0 || child == None)
                break;
            if (XTranslateCoordinates(Dpy(), current, child, currentX, currentY, &childX, &childY, &unused) == 0 ||
                LastX11Error() != 0)
                break;
            current = child;
            currentX = childX;
            currentY = childY;
        }
        return current == mRoot ? 0 : current;
    }

private:
    Display* Dpy() const { return mDisplay.get(); }

    // Runs inside the Xlib call that found the connection gone (under mMutex).
    static void OnConnectionLost(Display*, void* self) { static_cast<X11KeystrokeBackend*>(self)->MarkLost(); }

    void MarkLost() {
        if (!mLost && mLog != nullptr)
            mLog->Write(3, kLogCategory, "The connection to the X display was lost: keystrokes will not be sent");
        mLost = true;
    }

    bool Connected() {
        if (!mLost && X11ConnectionClosed(ConnectionNumber(Dpy()))) MarkLost();
        return !mLost;
    }

    bool Exists(Window window) {
        XWindowAttributes attributes;
        ClearLastX11Error();
        return XGetWindowAttributes(Dpy(), window, &attributes) != 0 && LastX11Error() == 0;
    }

    KeyCode KeycodeOf(std::uint8_t virtualKey, bool extended) {
        RefreshKeyboardMap();
        KeySym keysym = VirtualKeyToKeysym(virtualKey, extended);
        if (keysym == 0) return 0;
        KeyCode keycode = XKeysymToKeycode(Dpy(), keysym);
        // Layouts without a right-hand ALT or CTRL still have the left one.
        if (keycode == 0 && extended) {
            keysym = VirtualKeyToKeysym(virtualKey, false);
            keycode = XKeysymToKeycode(Dpy(), keysym);
        }
        return keycode != 0 ? keycode : BoundKeycode(keysym);
    }

    // The key of this layout that types the character a US keyboard types
    // with `virtualKey` in `state`, and the state with SHIFT as this layout
    // needs it for that character ("<" is a key of its own on some layouts,
    // "/" a shifted digit on others). Nothing for keys that type no character.
    std::optional<std::pair<KeyCode, unsigned>> CharacterKey(std::uint8_t virtualKey, unsigned state) {
        const bool shifted = (state & ShiftMask) != 0;
        const std::uint16_t wanted = static_cast<std::uint16_t>(virtualKey | (shifted ? kVkScanShift : 0));
        for (int c = 0x21; c < 0x7F; ++c) {
            if (VkKeyScan(static_cast<char>(c)) != wanted) continue;
            RefreshKeyboardMap();
            const KeySym keysym = static_cast<KeySym>(c);  // Latin-1 keysyms are the characters
            const KeyCode keycode = XKeysymToKeycode(Dpy(), keysym);
            if (keycode == 0) return std::nullopt;
            int perKeycode = 0;
            KeySym* map = XGetKeyboardMapping(Dpy(), keycode, 1, &perKeycode);
            if (map == nullptr) return std::nullopt;
            std::unique_ptr<KeySym, XFreeDeleter<KeySym>> owned(map);
            if (perKeycode > 0 && map[0] == keysym) return std::make_pair(keycode, state & ~ShiftMask);
            if (perKeycode > 1 && map[1] == keysym) return std::make_pair(keycode, state | ShiftMask);
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Nothing else reads this connection's events: take in keyboard map changes
    // (another layout, keys bound by us) and drop the rest.
    void RefreshKeyboardMap() {
        while (XEventsQueued(Dpy(), QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(Dpy(), &event);
            if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
        }
    }

    // The keycode of a key the layout lacks (F13 to F24 on most keyboards):
    // a keycode without symbols is given that key, once, and keeps it.
    KeyCode BoundKeycode(KeySym keysym) {
        auto bound = mBoundKeys.find(keysym);
        if (bound != mBoundKeys.end() && KeycodeCarries(bound->second, keysym)) return bound->second;
        int first = 0, last = 0;
        XDisplayKeycodes(Dpy(), &first, &last);
        if (first < 8 || last > 255 || last < first) return 0;
        int perKeycode = 0;
        KeySym* map = XGetKeyboardMapping(Dpy(), static_cast<KeyCode>(first), last - first + 1, &perKeycode);
        if (map == nullptr) return 0;
        std::unique_ptr<KeySym, XFreeDeleter<KeySym>> owned(map);
        for (int code = last; code >= first && perKeycode > 0; --code) {
            const KeySym* symbols = map + static_cast<std::ptrdiff_t>(code - first) * perKeycode;
            if (std::any_of(symbols, symbols + perKeycode, [](KeySym symbol) { return symbol != NoSymbol; })) continue;
            KeySym both[2] = {keysym, keysym};
            ClearLastX11Error();
            XChangeKeyboardMapping(Dpy(), code, 2, both, 1);
            XSync(Dpy(), False);
            if (LastX11Error() != 0) return 0;
            mBoundKeys[keysym] = static_cast<KeyCode>(code);
            return static_cast<KeyCode>(code);
        }
        return 0;
    }

    // Whether a keycode still types `keysym` (a new layout replaces the whole map).
    bool KeycodeCarries(KeyCode keycode, KeySym keysym) {
        int perKeycode = 0;
        KeySym* map = XGetKeyboardMapping(Dpy(), keycode, 1, &perKeycode);
        if (map == nullptr) return false;
        std::unique_ptr<KeySym, XFreeDeleter<KeySym>> owned(map);
        return perKeycode > 0 && map[0] == keysym;
    }

    unsigned PhysicalModifiers() {
        char keys[32] = {};
        XQueryKeymap(Dpy(), keys);
        std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> map(XGetModifierMapping(Dpy()),
                                                                           &XFreeModifiermap);
        if (!map) return 0;
        unsigned state = 0;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
                if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) state |= 1u << modifier;
            }
        }
        return state;
    }

    // Key messages change the modifier state the target sees in later messages,
    // as a held key would.
    void TrackMessageModifier(Window target, std::uint8_t virtualKey, bool down) {
        unsigned mask = 0;
        switch (virtualKey) {
        case kVkShift:
        case kVkLShift:
        case kVkRShift: mask = ShiftMask; break;
        case kVkControl:
        case kVkLControl:
        case kVkRControl: mask = ControlMask; break;
        case kVkMenu:
        case kVkLMenu:
        case kVkRMenu: mask = Mod1Mask; break;
        case kVkLWin:
        case kVkRWin: mask = Mod4Mask; break;
        default: return;
        }
        unsigned& state = mMessageModifiers[target];
        state = down ? (state | mask) : (state & ~mask);
        if (state == 0) mMessageModifiers.erase(target);
    }

    bool WindowManagerKeepsActiveWindow() {
        // A window manager that left stale properties behind no longer answers.
        auto check = WindowProperty(mRoot, mSupportingWmCheckAtom, XA_WINDOW);
        if (!check || *check == 0 || !Exists(static_cast<Window>(*check))) return false;
        auto supported = ReadProperty(mRoot, mSupportedAtom, 4096, XA_ATOM);
        if (!supported || supported->type != XA_ATOM || supported->format != 32 || !supported->data) return false;
        const auto* atoms = reinterpret_cast<const Atom*>(supported->data.get());
        return std::find(atoms, atoms + supported->count, mActiveWindowAtom) != atoms + supported->count;
    }

    struct Property {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        std::unique_ptr<unsigned char, XFreeDeleter<unsigned char>> data;
    };

    // The first `length` 32-bit units of a property; nothing when the window
    // is gone or the request failed.
    std::optional<Property> ReadProperty(Window window, Atom property, long length, Atom requestedType) {
        Property read;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        ClearLastX11Error();
        const bool ok = XGetWindowProperty(Dpy(), window, property, 0, length, False, requestedType, &read.type,
                                           &read.format, &read.count, &after, &data) == Success &&
                        LastX11Error() == 0;
        read.data.reset(data);
        if (!ok) return std::nullopt;
        return read;
    }

    // One 32-bit item of a property (a window or a number).
    std::optional<unsigned long> WindowProperty(Window window, Atom property, Atom expectedType) {
        auto read = ReadProperty(window, property, 1, expectedType);
        if (!read || read->type != expectedType || read->format != 32 || read->count < 1 || !read->data)
            return std::nullopt;
        return *reinterpret_cast<const unsigned long*>(read->data.get());
    }

    bool HasProperty(Window window, Atom property) {
        auto read = ReadProperty(window, property, 0, AnyPropertyType);
        return read && read->type != None;
    }

    std::string TextProperty(Window window, Atom property, Atom expectedType) {
        auto read = ReadProperty(window, property, 1024, expectedType);
        if (!read || !read->data || read->format != 8) return {};
        if (expectedType != AnyPropertyType && read->type != expectedType) return {};
        return std::string(reinterpret_cast<const char*>(read->data.get()), read->count);
    }

    std::string Title(Window window) {
        if (window == 0) return {};
        std::string title = TextProperty(window, mWmNameAtom, mUtf8Atom);
        if (title.empty()) title = TextProperty(window, XA_WM_NAME, AnyPropertyType);
        return title;
    }

    // WM_CLASS as (instance name, class name).
    std::optional<std::pair<std::string, std::string>> ClassNames(Window window) {
        if (window == 0) return std::nullopt;
        XClassHint hint {};
        ClearLastX11Error();
        if (XGetClassHint(Dpy(), window, &hint) == 0 || LastX11Error() != 0) return std::nullopt;
        std::pair<std::string, std::string> names(hint.res_name ? hint.res_name : "",
                                                  hint.res_class ? hint.res_class : "");
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return names;
    }

    // Class names compare without regard to case and match either part of
    // WM_CLASS; a window without WM_CLASS has the empty class. Titles compare exactly.
    bool Matches(Window window, const std::string& className, const std::string& title) {
        auto names = ClassNames(window);
        const bool classMatches = names ? (EqualsIgnoringCase(className, names->second.c_str()) ||
                                           EqualsIgnoringCase(className, names->first.c_str()))
                                        : className.empty();
        return classMatches && Title(window) == title;
    }

    std::vector<Window> Children(Window window) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        ClearLastX11Error();
        if (XQueryTree(Dpy(), window, &root, &parent, &children, &count) == 0 || LastX11Error() != 0) return {};
        std::vector<Window> result(children, children + count);
        if (children != nullptr) XFree(children);
        return result;
    }

    std::optional<Window> Parent(Window window) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        ClearLastX11Error();
        if (XQueryTree(Dpy(), window, &root, &parent, &children, &count) == 0 || LastX11Error() != 0)
            return std::nullopt;
        if (children != nullptr) XFree(children);
        return parent;
    }

    // The child of the root that holds `window` (its window manager frame, or itself).
    Window TopLevelAncestor(Window window) {
        Window current = window;
        for (int depth = 0; depth < 64; ++depth) {
            auto parent = Parent(current);
            if (!parent || *parent == mRoot || *parent == None) return current;
            current = *parent;
        }
        return current;
    }

    // The application window inside a root child: the first window with
    // WM_STATE (set by window managers on the windows they manage), or the
    // child itself when none is managed.
    Window ClientOf(Window topLevel) {
        if (HasProperty(topLevel, mWmStateAtom)) return topLevel;
        std::deque<std::pair<Window, int>> queue {{topLevel, 0}};
        while (!queue.empty()) {
            auto [window, depth] = queue.front();
            queue.pop_front();
            if (depth > 0 && HasProperty(window, mWmStateAtom)) return window;
            if (depth >= 4) continue;
            for (Window child : Children(window)) queue.emplace_back(child, depth + 1);
        }
        return topLevel;
    }

    // Application windows, topmost first.
    std::vector<Window> TopLevelWindows() {
        auto children = Children(mRoot);
        std::vector<Window> result;
        result.reserve(children.size());
        for (auto it = children.rbegin(); it != children.rend(); ++it) result.push_back(ClientOf(*it));
        return result;
    }

    std::mutex mMutex;  // guards every use of the display, mLost, mMessageModifiers and mBoundKeys
    std::unique_ptr<Display, DisplayCloser> mDisplay;
    common::CLog* mLog;
    bool mLost = false;  // the display went away; every call fails softly from then on
    Window mRoot = None;
    Atom mActiveWindowAtom = None;
    Atom mSupportedAtom = None;
    Atom mSupportingWmCheckAtom = None;
    Atom mWmNameAtom = None;
    Atom mUtf8Atom = None;
    Atom mWmPidAtom = None;
    Atom mWmStateAtom = None;
    bool mHasXTest = false;
    std::map<Window, unsigned> mMessageModifiers;  // modifiers held down by key messages, per target
    std::map<KeySym, KeyCode> mBoundKeys;           // keys given to spare keycodes
};

}  // namespace

std::unique_ptr<IKeystrokeBackend> OpenX11KeystrokeBackend(const char* displayName, common::CLog* log) {
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) return nullptr;
    InstallX11ErrorHandlers();
    return std::make_unique<X11KeystrokeBackend>(display, log);
}

}  // namespace channels
