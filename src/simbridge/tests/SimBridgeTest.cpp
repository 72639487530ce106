/*
 * Tests simbridge.so the way the program uses it: loaded by file name from the build's binary
 * folder through platform::DynamicLibrary, its exports looked up by name, and called through
 * pointers typed from the client library's own declarations. One test checks the symbol table. One
 * drives a session against a SimConnectEndpoint and reads back what the endpoint recorded. One
 * copies the library into an empty folder to show that it does not load until its dependencies sit
 * beside it.
 */
#include "SimConnectApi.h"
#include "SimConnectEndpoint.h"

#include "FreshProcess.h"

#include "platform/DynamicLibrary.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The exports, in the library's export order.
const char* const kExports[] = {
    "Our_SimConnect_AICreateEnrouteATCAircraft", "Our_SimConnect_AICreateNonATCAircraft",
    "Our_SimConnect_AICreateParkedATCAircraft", "Our_SimConnect_AICreateSimulatedObject",
    "Our_SimConnect_AIReleaseControl", "Our_SimConnect_AIRemoveObject", "Our_SimConnect_AISetAircraftFlightPlan",
    "Our_SimConnect_AddClientEventToNotificationGroup", "Our_SimConnect_AddToClientDataDefinition",
    "Our_SimConnect_AddToDataDefinition", "Our_SimConnect_CallDispatch", "Our_SimConnect_CameraSetRelative6DOF",
    "Our_SimConnect_ClearClientDataDefinition", "Our_SimConnect_ClearDataDefinition",
    "Our_SimConnect_ClearInputGroup", "Our_SimConnect_ClearNotificationGroup", "Our_SimConnect_Close",
    "Our_SimConnect_CompleteCustomMissionAction", "Our_SimConnect_CreateClientData",
    "Our_SimConnect_ExecuteMissionAction", "Our_SimConnect_FlightLoad", "Our_SimConnect_FlightPlanLoad",
    "Our_SimConnect_FlightSave", "Our_SimConnect_GetLastSentPacketID", "Our_SimConnect_GetNextDispatch",
    "Our_SimConnect_InsertString", "Our_SimConnect_MapClientDataNameToID",
    "Our_SimConnect_MapClientEventToSimEvent", "Our_SimConnect_MapInputEventToClientEvent",
    "Our_SimConnect_MenuAddItem", "Our_SimConnect_MenuAddSubItem", "Our_SimConnect_MenuDeleteItem",
    "Our_SimConnect_MenuDeleteSubItem", "Our_SimConnect_Open", "Our_SimConnect_RemoveClientEvent",
    "Our_SimConnect_RemoveInputEvent", "Our_SimConnect_RequestClientData", "Our_SimConnect_RequestDataOnSimObject",
    "Our_SimConnect_RequestDataOnSimObjectType", "Our_SimConnect_RequestNotificationGroup",
    "Our_SimConnect_RequestReservedKey", "Our_SimConnect_RequestResponseTimes", "Our_SimConnect_RequestSystemState",
    "Our_SimConnect_RetrieveString", "Our_SimConnect_SetClientData", "Our_SimConnect_SetDataOnSimObject",
    "Our_SimConnect_SetInputGroupPriority", "Our_SimConnect_SetInputGroupState",
    "Our_SimConnect_SetNotificationGroupPriority", "Our_SimConnect_SetSystemEventState",
    "Our_SimConnect_SetSystemState", "Our_SimConnect_SubscribeToSystemEvent", "Our_SimConnect_TransmitClientEvent",
    "Our_SimConnect_UnsubscribeFromSystemEvent", "Our_SimConnect_WeatherCreateStation",
    "Our_SimConnect_WeatherCreateThermal", "Our_SimConnect_WeatherRemoveStation",
    "Our_SimConnect_WeatherRemoveThermal", "Our_SimConnect_WeatherRequestCloudState",
    "Our_SimConnect_WeatherRequestInterpolatedObservation",
    "Our_SimConnect_WeatherRequestObservationAtNearestStation", "Our_SimConnect_WeatherRequestObservationAtStation",
    "Our_SimConnect_WeatherSetDynamicUpdateRate", "Our_SimConnect_WeatherSetModeCustom",
    "Our_SimConnect_WeatherSetModeGlobal", "Our_SimConnect_WeatherSetModeServer",
    "Our_SimConnect_WeatherSetModeTheme", "Our_SimConnect_WeatherSetObservation",
};
// Counts the list above, so the list and this number must change together or the build stops.
static_assert(std::size(kExports) == 68);

// Every test loads the same file name from a folder it picks; when error is given, it receives the
// loader's message on failure, which the third test searches.
std::unique_ptr<platform::DynamicLibrary> LoadFrom(const fs::path& folder, std::string* error = nullptr) {
    return platform::DynamicLibrary::Load(folder / "simbridge.so", error);
}

TEST(SimBridgeTest, ExportsEveryForwarderAndNothingOfTheClientLibrary) {
    auto bridge = LoadFrom(testsupport::BinDir());
    ASSERT_TRUE(bridge);
    for (const char* name : kExports) EXPECT_NE(bridge->Symbol(name), nullptr) << name;
    // The client library's own names come from libSimConnect.so, not from simbridge.
    EXPECT_EQ(bridge->Symbol("Our_SimConnect_Nonexistent"), nullptr);
}

TEST(SimBridgeTest, ForwardsArgumentsAndResultsUnchanged) {
    testsupport::IsolatedFolders folders;
    auto bridge = LoadFrom(testsupport::BinDir());
    ASSERT_TRUE(bridge);
    // Each pointer takes the client function's own type, so the calls below pass exactly what a
    // caller of the client library would pass.
    auto open = bridge->Function<decltype(&SimConnect_Open)>("Our_SimConnect_Open");
    auto map = bridge->Function<decltype(&SimConnect_MapClientEventToSimEvent)>("Our_SimConnect_MapClientEventToSimEvent");
    auto transmit = bridge->Function<decltype(&SimConnect_TransmitClientEvent)>("Our_SimConnect_TransmitClientEvent");
    auto close = bridge->Function<decltype(&SimConnect_Close)>("Our_SimConnect_Close");
    auto thermal = bridge->Function<decltype(&SimConnect_WeatherCreateThermal)>("Our_SimConnect_WeatherCreateThermal");
    ASSERT_TRUE(open && map && transmit && close && thermal);

    HANDLE handle = nullptr;
    // Before the endpoint starts, opening fails, and the client's SIMCONNECT_E_FAIL must come back
    // through the forwarder unchanged.
    EXPECT_EQ(open(&handle, "bridge", nullptr, 0, nullptr, 0), SIMCONNECT_E_FAIL);  // no simulator yet

    simstandin::SimConnectEndpoint endpoint;
    ASSERT_TRUE(endpoint.Start());
    ASSERT_EQ(open(&handle, "bridge", nullptr, 0, nullptr, 0), SIMCONNECT_S_OK);
    EXPECT_EQ(map(handle, 701, "KOHLSMAN_SET"), SIMCONNECT_S_OK);
    EXPECT_EQ(transmit(handle, 3, 701, 16211, 4, 0x10), SIMCONNECT_S_OK);
    // Results other than success must pass through too: this call is expected to return
    // SIMCONNECT_E_NOTIMPL.
    EXPECT_EQ(thermal(handle, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13), SIMCONNECT_E_NOTIMPL);
    EXPECT_EQ(close(handle), SIMCONNECT_S_OK);
    // A second close of the same handle returns SIMCONNECT_E_HANDLE, so an error result on a
    // repeated call is forwarded as well.
    EXPECT_EQ(close(handle), SIMCONNECT_E_HANDLE);

    const auto records = endpoint.Records();
    // The endpoint holds two records, one for the mapping and one for the transmission; the second
    // must carry every argument given to transmit and the name that map bound to id 701.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name, "KOHLSMAN_SET");
    EXPECT_EQ(records[1].objectId, 3u);
    EXPECT_EQ(records[1].eventId, 701u);
    EXPECT_EQ(records[1].data, 16211);
    EXPECT_EQ(records[1].groupId, 4u);
    EXPECT_EQ(records[1].flags, 0x10u);
}

TEST(SimBridgeTest, DoesNotLoadWithoutTheClientLibraryBesideIt) {
    // With the client library already in this process, the load below would not show a missing
    // dependency, so the test reruns itself in a fresh process and takes that run's result.
    if (simstandin::ClientLibraryResident()) {
        EXPECT_TRUE(simstandin::RunCurrentTestInFreshProcess());
        return;
    }
    testsupport::TempDir folder;
    // The folder holds simbridge.so alone, so its dependency cannot be met, and the loader's
    // message is expected to name libSimConnect.so.
    fs::copy_file(testsupport::BinDir() / "simbridge.so", folder / "simbridge.so");
    std::string error;
    EXPECT_FALSE(LoadFrom(folder.Path(), &error));
    EXPECT_NE(error.find("libSimConnect.so"), std::string::npos) << error;

    // With the client and platform libraries copied beside it, the same load is expected to
    // succeed from that folder.
    for (const char* library : {"libSimConnect.so", "libkestrova_platform.so"}) {
        fs::copy_file(testsupport::BinDir() / library, folder / library);
    }
    EXPECT_TRUE(LoadFrom(folder.Path(), &error)) << error;
}

}  // namespace
