/*
 * Loads simbridge.so on first use from a chosen folder, fills each slot from the export "Our_"
 * plus its name, and keeps one simulator handle open once it has been opened. Every send goes
 * through ConnectForSend, which binds and opens under the mutex when needed and copies the handle
 * and the map and transmit pointers into a Session. The map and transmit calls then run after the
 * lock is released. The enabled, bound and last-result flags are atomics read without the lock.
 * Destruction closes the handle before the library is freed, because the slots point into it.
 */
#include "channels/SimConnectClient.h"

#include "platform/DynamicLibrary.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

namespace channels {

namespace {

// Object id passed to the transmit call for every event.
constexpr std::uint32_t kUserAircraft = 0;
constexpr std::uint32_t kHighestPriorityGroup = 1;
constexpr std::uint32_t kGroupIsPriority = 0x10;

// A slot's index is its position here; the static_assert below pins the four positions the client
// calls.
constexpr std::array<const char*, SimConnectClient::kSlotCount> kSlotNameTable = {
    "SimConnect_MapClientEventToSimEvent",
    "SimConnect_TransmitClientEvent",
    "SimConnect_SetSystemEventState",
    "SimConnect_AddClientEventToNotificationGroup",
    "SimConnect_RemoveClientEvent",
    "SimConnect_SetNotificationGroupPriority",
    "SimConnect_ClearNotificationGroup",
    "SimConnect_RequestNotificationGroup",
    "SimConnect_AddToDataDefinition",
    "SimConnect_ClearDataDefinition",
    "SimConnect_RequestDataOnSimObject",
    "SimConnect_RequestDataOnSimObjectType",
    "SimConnect_SetDataOnSimObject",
    "SimConnect_MapInputEventToClientEvent",
    "SimConnect_SetInputGroupPriority",
    "SimConnect_RemoveInputEvent",
    "SimConnect_ClearInputGroup",
    "SimConnect_SetInputGroupState",
    "SimConnect_RequestReservedKey",
    "SimConnect_SubscribeToSystemEvent",
    "SimConnect_UnsubscribeFromSystemEvent",
    "SimConnect_WeatherRequestInterpolatedObservation",
    "SimConnect_WeatherRequestObservationAtStation",
    "SimConnect_WeatherRequestObservationAtNearestStation",
    "SimConnect_WeatherCreateStation",
    "SimConnect_WeatherRemoveStation",
    "SimConnect_WeatherSetObservation",
    "SimConnect_WeatherSetModeServer",
    "SimConnect_WeatherSetModeTheme",
    "SimConnect_WeatherSetModeGlobal",
    "SimConnect_WeatherSetModeCustom",
    "SimConnect_WeatherSetDynamicUpdateRate",
    "SimConnect_WeatherRequestCloudState",
    "SimConnect_WeatherCreateThermal",
    "SimConnect_WeatherRemoveThermal",
    "SimConnect_AICreateParkedATCAircraft",
    "SimConnect_AICreateEnrouteATCAircraft",
    "SimConnect_AICreateNonATCAircraft",
    "SimConnect_AICreateSimulatedObject",
    "SimConnect_AIReleaseControl",
    "SimConnect_AIRemoveObject",
    "SimConnect_AISetAircraftFlightPlan",
    "SimConnect_ExecuteMissionAction",
    "SimConnect_CompleteCustomMissionAction",
    "SimConnect_Close",
    "SimConnect_RetrieveString",
    "SimConnect_GetLastSentPacketID",
    "SimConnect_Open",
    "SimConnect_CallDispatch",
    "SimConnect_GetNextDispatch",
    "SimConnect_RequestResponseTimes",
    "SimConnect_InsertString",
    "SimConnect_CameraSetRelative6DOF",
    "SimConnect_MenuAddItem",
    "SimConnect_MenuDeleteItem",
    "SimConnect_MenuAddSubItem",
    "SimConnect_MenuDeleteSubItem",
    "SimConnect_RequestSystemState",
    "SimConnect_SetSystemState",
    "SimConnect_MapClientDataNameToID",
    "SimConnect_CreateClientData",
    "SimConnect_AddToClientDataDefinition",
    "SimConnect_ClearClientDataDefinition",
    "SimConnect_RequestClientData",
    "SimConnect_SetClientData",
    "SimConnect_FlightLoad",
    "SimConnect_FlightSave",
    "SimConnect_FlightPlanLoad",
};

// A compile-time linear search that compares contents, because each pointer is wrapped in a
// string_view. An unknown name yields the table size, one past the last slot, so a misspelt or
// moved name fails the static_assert instead of reading the wrong slot.
constexpr std::size_t SlotIndex(std::string_view name) {
    for (std::size_t i = 0; i < kSlotNameTable.size(); ++i) {
        if (kSlotNameTable[i] == name) return i;
    }
    return kSlotNameTable.size();
}

// The four slots the client calls.
constexpr std::size_t kMapSlot = SlotIndex("SimConnect_MapClientEventToSimEvent");
constexpr std::size_t kTransmitSlot = SlotIndex("SimConnect_TransmitClientEvent");
constexpr std::size_t kCloseSlot = SlotIndex("SimConnect_Close");
constexpr std::size_t kOpenSlot = SlotIndex("SimConnect_Open");
static_assert(kMapSlot == 0 && kTransmitSlot == 1 && kCloseSlot == 44 && kOpenSlot == 47);

}  // namespace

// The class's public copy of the table, defined here from the constexpr one so that SlotIndex can
// run at compile time.
const std::array<const char*, SimConnectClient::kSlotCount> SimConnectClient::kSlotNames = kSlotNameTable;

SimConnectClient::SimConnectClient(std::string clientName, bool enabled, std::filesystem::path libraryFolder)
    : mClientName(std::move(clientName)), mLibraryFolder(std::move(libraryFolder)), mEnabled(enabled) {}

// Same as the constructor above, with the folder taken from platform::ProgramFolder().
SimConnectClient::SimConnectClient(std::string clientName, bool enabled)
    : SimConnectClient(std::move(clientName), enabled, platform::ProgramFolder()) {}

// Disconnect takes and releases the lock itself, so the lock is taken again afterwards. The slots
// are cleared before the library is reset because they point into its code.
SimConnectClient::~SimConnectClient() {
    Disconnect();
    std::lock_guard<std::mutex> lock(mLock);
    mSlots.fill(nullptr);
    mLibrary.reset();
}

template <typename Fn>
Fn SimConnectClient::Slot(std::size_t index) const {
    return reinterpret_cast<Fn>(mSlots[index]);
}

bool SimConnectClient::Bind() {
    std::lock_guard<std::mutex> lock(mLock);
    return BindLocked();
}

// The caller holds mLock. mBound is cleared first so a failed or partial fill never reads as
// bound. A library that is already loaded is kept, and only its exports are looked up again. If
// one export is missing, the loop stops with the earlier slots filled and mBound still false.
bool SimConnectClient::BindLocked() {
    mBound = false;
    if (!mLibrary) {
        mLibrary = platform::DynamicLibrary::Load(mLibraryFolder / kLibraryName);
        if (!mLibrary) return false;
    }
    mSlots.fill(nullptr);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        mSlots[i] = mLibrary->Symbol((std::string("Our_") + kSlotNames[i]).c_str());
        if (mSlots[i] == nullptr) return false;
    }
    mBound = true;
    return true;
}

// Opens along the same path as a send and throws away the copied session.
SimConnectClient::HRESULT SimConnectClient::Connect() {
    Session session;
    return ConnectForSend(&session);
}

// When disabled, returns kOk and leaves `session` untouched. While unbound, each call retries
// BindLocked, so every send tries the load again.
SimConnectClient::HRESULT SimConnectClient::ConnectForSend(Session* session) {
    if (!mEnabled) return kOk;
    std::lock_guard<std::mutex> lock(mLock);
    if (!mBound) BindLocked();
    if (!mBound) {
        mLastResult = kFail;
        return kFail;
    }
    HRESULT result = kOk;
    if (!mOpen) {
        // Once open the connection is kept: the handle is not tested again.
        result = Slot<OpenFn>(kOpenSlot)(&mHandle, mClientName.c_str(), nullptr, 0, nullptr, 0);
        mOpen = result == kOk;
        // A failed open leaves no handle, so the next call tries Open again. mLastResult is set
        // only by open attempts, not by later sends.
        if (!mOpen) mHandle = nullptr;
        mLastResult = result;
    }
    // Filled even when Open failed; SendEvent checks the returned result before using any of it.
    session->handle = mHandle;
    session->map = Slot<MapFn>(kMapSlot);
    session->transmit = Slot<TransmitFn>(kTransmitSlot);
    return result;
}

SimConnectClient::HRESULT SimConnectClient::Disconnect() {
    std::lock_guard<std::mutex> lock(mLock);
    // Nothing is closed when no handle is held or when the library is unbound, since there is then
    // no Close entry to call.
    if (mHandle == nullptr || !mBound) return kOk;
    const HRESULT result = Slot<CloseFn>(kCloseSlot)(mHandle);
    mHandle = nullptr;
    mOpen = false;
    return result;
}

SimConnectClient::HRESULT SimConnectClient::SendEvent(std::uint32_t id, const std::string& name, const std::string& data) {
    if (!mEnabled) return kOk;
    Session session;
    if (const HRESULT result = ConnectForSend(&session); result != kOk) return result;
    if (session.map == nullptr) return kOk;  // disabled in the meantime
    // The mapping goes out before every transmission; the simulator's replies
    // are never read.
    if (const HRESULT result = session.map(session.handle, id, name.c_str()); result != kOk) return result;
    // `data` reaches the simulator only through EventData, so "12abc" is sent as 12.
    return session.transmit(session.handle, kUserAircraft, id, EventData(data), kHighestPriorityGroup, kGroupIsPriority);
}

std::uint32_t SimConnectClient::EventData(const std::string& data) {
    // Read as a 32-bit "long" is read: this machine's long is wider, so clamp.
    const long long value = std::strtoll(data.c_str(), nullptr, 10);
    // strtoll gives 0 when there are no digits and saturates on overflow. Clamping to the int32
    // range and then reinterpreting as unsigned keeps negatives in two's complement: "-1" becomes
    // 0xFFFFFFFF, and "5000000000" becomes 2147483647.
    const long long clamped = std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
}

}  // namespace channels
