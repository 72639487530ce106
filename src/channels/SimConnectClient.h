#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class DynamicLibrary;
}

namespace channels {

// The program's one connection to the simulator's client library, reached
// through simbridge.so, which is loaded only when first needed. Events are
// sent as client events mapped to the simulator's event names.
//
// Several boards' switch threads and the GUI thread may use one client at
// once; only its destruction must wait until nobody uses it.
class SimConnectClient {
public:
    using HRESULT = std::int32_t;
    static constexpr HRESULT kOk = 0;
    static constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);

    static constexpr const char* kLibraryName = "simbridge.so";
    static constexpr std::size_t kSlotCount = 68;
    // The client library's entry points in slot order; each slot is filled
    // from the export "Our_" + the name.
    static const std::array<const char*, kSlotCount> kSlotNames;

    // Stores the name and the enabled flag; nothing is loaded yet.
    // simbridge.so is looked for in `libraryFolder` (beside the program).
    SimConnectClient(std::string clientName, bool enabled, std::filesystem::path libraryFolder);
    SimConnectClient(std::string clientName, bool enabled);
    // Disconnects, then frees the library.
    ~SimConnectClient();
    SimConnectClient(const SimConnectClient&) = delete;
    SimConnectClient& operator=(const SimConnectClient&) = delete;

    // Loads simbridge.so unless loaded already and fills every slot; true
    // when all 68 entry points were found.
    bool Bind();
    // Opens the connection unless open already (0 when disabled); E_FAIL when
    // the library cannot be bound.
    HRESULT Connect();
    // Closes the connection when one is open; 0 otherwise.
    HRESULT Disconnect();
    // Maps `id` to `name` and transmits it to the user's aircraft at the
    // highest priority with `data` read as a decimal number. 0 when sent or
    // when disabled; otherwise the failing call's result.
    HRESULT SendEvent(std::uint32_t id, const std::string& name, const std::string& data);

    void SetEnabled(bool enabled) { mEnabled = enabled; }
    bool IsEnabled() const { return mEnabled; }
    bool IsBound() const { return mBound; }
    HRESULT LastResult() const { return mLastResult; }

    // `data` as the event's 32-bit value: leading blanks, an optional sign and
    // decimal digits, anything after them ignored; no digits give 0, values
    // beyond the 32-bit range stop at its ends.
    static std::uint32_t EventData(const std::string& data);

private:
    using OpenFn = HRESULT (*)(void** handle, const char* name, void* window, std::uint32_t userEvent, void* eventHandle,
                               std::uint32_t configIndex);
    using CloseFn = HRESULT (*)(void* handle);
    using MapFn = HRESULT (*)(void* handle, std::uint32_t eventId, const char* eventName);
    using TransmitFn = HRESULT (*)(void* handle, std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data,
                                   std::uint32_t groupId, std::uint32_t flags);

    // What a send needs, copied under the lock.
    struct Session {
        void* handle = nullptr;
        MapFn map = nullptr;
        TransmitFn transmit = nullptr;
    };

    bool BindLocked();
    // Connect; on success `session` gets what a send needs (it stays empty
    // when the client is disabled).
    HRESULT ConnectForSend(Session* session);
    template <typename Fn>
    Fn Slot(std::size_t index) const;

    const std::string mClientName;
    const std::filesystem::path mLibraryFolder;
    std::atomic<bool> mEnabled;
    std::atomic<bool> mBound {false};
    std::atomic<HRESULT> mLastResult {kOk};

    std::mutex mLock;  // guards mLibrary, mSlots, mHandle and mOpen: binding, opening and closing
    std::unique_ptr<platform::DynamicLibrary> mLibrary;
    std::array<void*, kSlotCount> mSlots {};
    void* mHandle = nullptr;
    bool mOpen = false;
};

}  // namespace channels
