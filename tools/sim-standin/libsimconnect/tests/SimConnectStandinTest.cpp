#include "SimConnectApi.h"
#include "SimConnectEndpoint.h"
#include "SimConnectWire.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using simstandin::EndpointRecord;

class SimConnectStandinTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(endpoint.Start()); }

    HANDLE OpenClient() {
        HANDLE handle = nullptr;
        EXPECT_EQ(SimConnect_Open(&handle, "test client", nullptr, 0, nullptr, 0), SIMCONNECT_S_OK);
        EXPECT_NE(handle, nullptr);
        return handle;
    }

    testsupport::IsolatedFolders folders;
    simstandin::SimConnectEndpoint endpoint;
};

TEST(SimConnectStandinOpenTest, FailsWhenNoSimulatorListens) {
    testsupport::IsolatedFolders folders;
    HANDLE handle = reinterpret_cast<HANDLE>(0x1);
    EXPECT_EQ(SimConnect_Open(&handle, "test client", nullptr, 0, nullptr, 0), SIMCONNECT_E_FAIL);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(SimConnect_Open(nullptr, "test client", nullptr, 0, nullptr, 0), SIMCONNECT_E_POINTER);
}

TEST_F(SimConnectStandinTest, MappedAndTransmittedEventsReachTheSimulatorInOrder) {
    HANDLE handle = OpenClient();
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(handle, 576, "COM_RADIO_SET"), SIMCONNECT_S_OK);
    ASSERT_EQ(SimConnect_TransmitClientEvent(handle, SIMCONNECT_OBJECT_ID_USER, 576, 0x1200,
                                             SIMCONNECT_GROUP_PRIORITY_HIGHEST,
                                             SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY),
              SIMCONNECT_S_OK);
    ASSERT_EQ(SimConnect_TransmitClientEvent(handle, 7, 576, static_cast<DWORD>(-16383), 3, 0), SIMCONNECT_S_OK);

    const auto records = endpoint.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, EndpointRecord::Kind::Map);
    EXPECT_EQ(records[0].eventId, 576u);
    EXPECT_EQ(records[0].name, "COM_RADIO_SET");
    EXPECT_EQ(records[1].kind, EndpointRecord::Kind::Transmit);
    EXPECT_EQ(records[1].name, "COM_RADIO_SET");
    EXPECT_EQ(records[1].data, 0x1200);
    EXPECT_EQ(records[1].objectId, 0u);
    EXPECT_EQ(records[1].groupId, 1u);
    EXPECT_EQ(records[1].flags, 0x10u);
    EXPECT_EQ(records[2].data, -16383);
    EXPECT_EQ(records[2].objectId, 7u);
    EXPECT_EQ(SimConnect_Close(handle), SIMCONNECT_S_OK);
}

TEST_F(SimConnectStandinTest, ClosedOrUnknownHandlesAreRefused) {
    HANDLE handle = OpenClient();
    ASSERT_EQ(SimConnect_Close(handle), SIMCONNECT_S_OK);
    EXPECT_EQ(SimConnect_Close(handle), SIMCONNECT_E_HANDLE);
    EXPECT_EQ(SimConnect_MapClientEventToSimEvent(handle, 1, "PAUSE_TOGGLE"), SIMCONNECT_E_HANDLE);
    EXPECT_EQ(SimConnect_TransmitClientEvent(handle, 0, 1, 0, 1, 0x10), SIMCONNECT_E_HANDLE);
    EXPECT_EQ(SimConnect_TransmitClientEvent(nullptr, 0, 1, 0, 1, 0x10), SIMCONNECT_E_HANDLE);
    EXPECT_TRUE(endpoint.Records().empty());
}

TEST_F(SimConnectStandinTest, AnOverlongEventNameIsRefusedBeforeSending) {
    HANDLE handle = OpenClient();
    const std::string name(simstandin::kMaxNameLength + 1, 'X');
    EXPECT_EQ(SimConnect_MapClientEventToSimEvent(handle, 1, name.c_str()), SIMCONNECT_E_INVALIDARG);
    EXPECT_EQ(SimConnect_MapClientEventToSimEvent(handle, 1, name.substr(1).c_str()), SIMCONNECT_S_OK);
    EXPECT_EQ(endpoint.Records().size(), 1u);
    SimConnect_Close(handle);
}

TEST_F(SimConnectStandinTest, SendsFailOnceTheSimulatorHasGone) {
    HANDLE handle = OpenClient();
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(handle, 912, "PAUSE_TOGGLE"), SIMCONNECT_S_OK);
    endpoint.Stop();
    EXPECT_NE(SimConnect_MapClientEventToSimEvent(handle, 912, "PAUSE_TOGGLE"), SIMCONNECT_S_OK);
    EXPECT_NE(SimConnect_TransmitClientEvent(handle, 0, 912, 0, 1, 0x10), SIMCONNECT_S_OK);
    EXPECT_EQ(SimConnect_Close(handle), SIMCONNECT_S_OK);
}

TEST_F(SimConnectStandinTest, TheOtherEntryPointsAnswerNotImplemented) {
    HANDLE handle = OpenClient();
    const SIMCONNECT_DATA_INITPOSITION position {};
    const std::function<HRESULT()> calls[] = {
        [&] { return SimConnect_CallDispatch(handle, nullptr, nullptr); },
        [&] { return SimConnect_SubscribeToSystemEvent(handle, 1, "4sec"); },
        [&] { return SimConnect_AICreateSimulatedObject(handle, "title", position, 2); },
        [&] { return SimConnect_WeatherSetModeGlobal(handle); },
        [&] { return SimConnect_InsertString(nullptr, 0, nullptr, nullptr, "text"); },
    };
    for (const auto& call : calls) EXPECT_EQ(call(), SIMCONNECT_E_NOTIMPL);
    EXPECT_TRUE(endpoint.Records().empty());
    SimConnect_Close(handle);
}

}  // namespace
