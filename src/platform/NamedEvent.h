#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class NamedObjectFile;

// A named event that threads of any process can signal and wait on.
// Manual-reset events stay signalled until Reset; automatic-reset events
// release one waiter and fall back to unsignalled. The state lives in a
// shared mapping and waiters sleep on a futex, so a process that dies while
// waiting or signalling leaves nothing locked.
class NamedEvent {
public:
    // Creates the event, or opens it when it exists (then `manualReset` and
    // `initialState` are ignored, as with the original). Null on failure.
    static std::unique_ptr<NamedEvent> Create(std::string_view name, bool manualReset, bool initialState,
                                              bool* existed = nullptr);

    // Opens the event only when it exists; null otherwise.
    static std::unique_ptr<NamedEvent> OpenExisting(std::string_view name);

    static bool Exists(std::string_view name);

    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    void Set();
    void Reset();
    // Waits until signalled or `timeout` passes; true when signalled.
    bool Wait(std::chrono::milliseconds timeout);
    // Waits without limit.
    void Wait();

    bool ManualReset() const;
    const std::string& Name() const { return mName; }

    struct Shared;  // the mapped state (defined in the source file)

private:
    NamedEvent(std::unique_ptr<NamedObjectFile> file, Shared* shared, std::string name);
    bool TryConsume();
    static Shared* MapShared(int fd);

    std::unique_ptr<NamedObjectFile> mFile;
    Shared* mShared;  // mapped state, shared with every other handle
    std::string mName;
};

}  // namespace platform
