#pragma once

#include <cstdint>

// The global keyboard hook: while installed, every key press and release of
// the X server (of any program) is reported to the receiver, on the hook's own
// thread, as a virtual-key code and keyboard-hook flags: repeat count 1 in
// bits 0-15, scan code in bits 16-23, the extended flag in bit 24, the previous
// key state in bit 30 (set on a repeated press and on every release) and the
// transition state in bit 31 (set on a release). Keys without a virtual-key
// code are not reported.
extern "C" {

typedef void (*KestrovaHookReceiver)(void* context, std::uint32_t virtualKey, std::uint32_t flags);

// True when the hook was installed. False without a display, without the
// XRecord extension, with a null receiver, or while a hook is installed.
__attribute__((visibility("default"))) bool KestrovaHook_Install(KestrovaHookReceiver receiver, void* context);

// Removes the hook; no report arrives once this returns. Never call it from
// inside the receiver.
__attribute__((visibility("default"))) void KestrovaHook_Remove(void);
}
