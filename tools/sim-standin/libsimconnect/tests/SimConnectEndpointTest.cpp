/*
 * Tests the SimConnect endpoint from outside. A fixture starts an endpoint, and clients then reach
 * it either through the SimConnect entry points or by writing length-prefixed frames straight to
 * its socket. The tests then check what the endpoint kept (Events, Records) or what the query side
 * (QueryEvents, PrintEvents) reports. A request the endpoint cannot use must end only the
 * connection that sent it. A second endpoint in the same folders must refuse to start.
 */
#include "SimConnectEndpoint.h"

#include "SimConnectApi.h"
#include "SimConnectWire.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simstandin::TransmittedEvent;

class SimConnectEndpointTest : public ::testing::Test {
protected:
    // SetUp runs after the members are built, so Start happens with folders already in place;
    // ASSERT_TRUE ends the test here if the endpoint cannot listen.
    void SetUp() override { ASSERT_TRUE(endpoint.Start()); }

    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value;
    // on failure the caller gets whatever SimConnect_Open left in handle.
    static HANDLE OpenClient() {
        HANDLE handle = nullptr;
        EXPECT_EQ(SimConnect_Open(&handle, "test client", nullptr, 0, nullptr, 0), SIMCONNECT_S_OK);
        return handle;
    }

    // Sends with object 0, group 1 and flags 0x10; an ASSERT failure here only leaves this helper,
    // and the test body carries on.
    static void Send(HANDLE handle, std::uint32_t id, const char* name, DWORD data) {
        ASSERT_EQ(SimConnect_MapClientEventToSimEvent(handle, id, name), SIMCONNECT_S_OK);
        ASSERT_EQ(SimConnect_TransmitClientEvent(handle, 0, id, data, 1, 0x10), SIMCONNECT_S_OK);
    }

    // Asks something of the endpoint over a raw connection; the answer's
    // result, or nothing when the endpoint dropped the connection.
    static std::optional<std::uint32_t> RawExchange(int fd, const std::vector<std::uint8_t>& bytes) {
        // A short or failed send counts the same as a dropped connection; MSG_NOSIGNAL keeps a
        // closed peer from raising SIGPIPE.
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) return {};
        // Waits at most two seconds for one reply frame no larger than kMaxReplySize; no frame
        // means the endpoint closed the connection.
        const auto reply = simstandin::ReceiveFrame(fd, simstandin::kMaxReplySize, 2s);
        if (!reply) return {};
        simstandin::WireReader reader(reply->data(), reply->size());
        // The first U32 of a reply is its result code.
        return reader.U32();
    }

    // Puts the payload length in front as a U32, the layout ReceiveFrame reads; a 4-byte payload
    // becomes an 8-byte frame.
    static std::vector<std::uint8_t> Frame(const simstandin::WireWriter& payload) {
        simstandin::WireWriter frame;
        frame.U32(static_cast<std::uint32_t>(payload.Bytes().size()));
        std::vector<std::uint8_t> bytes = frame.Bytes();
        bytes.insert(bytes.end(), payload.Bytes().begin(), payload.Bytes().end());
        return bytes;
    }

    // Declared before endpoint, so it is built first and destroyed last, and the endpoint's whole
    // life falls inside these folders.
    testsupport::IsolatedFolders folders;
    simstandin::SimConnectEndpoint endpoint;
};

TEST_F(SimConnectEndpointTest, QueryListsTransmissionsAsNameAndSignedData) {
    HANDLE handle = OpenClient();
    Send(handle, 137, "THROTTLE_FULL", 0);
    Send(handle, 576, "COM_RADIO_SET", 1200);
    // DWORD is unsigned, so -16383 travels as 4294950913, and the query is expected to turn it
    // back into -16383.
    Send(handle, 146, "AXIS_THROTTLE_SET", static_cast<DWORD>(-16383));
    SimConnect_Close(handle);

    // Asks the running endpoint over its socket, not through the object; only transmissions are
    // listed, in the order sent, and map requests leave no entry.
    const auto events = simstandin::QueryEvents(2s);
    ASSERT_TRUE(events.has_value());
    const std::vector<TransmittedEvent> expected {
        {"THROTTLE_FULL", 0}, {"COM_RADIO_SET", 1200}, {"AXIS_THROTTLE_SET", -16383}};
    EXPECT_EQ(*events, expected);
    std::ostringstream printed;
    EXPECT_TRUE(simstandin::PrintEvents(printed, 2s));
    EXPECT_EQ(printed.str(), "THROTTLE_FULL 0\nCOM_RADIO_SET 1200\nAXIS_THROTTLE_SET -16383\n");
}

// Both clients use id 10 for different names, so the names must come from each connection's own
// table; id 11 was never mapped by first, so it leaves no event.
TEST_F(SimConnectEndpointTest, EachClientHasItsOwnMappingsAndUnmappedIdsAreIgnored) {
    HANDLE first = OpenClient();
    HANDLE second = OpenClient();
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(first, 10, "GEAR_TOGGLE"), SIMCONNECT_S_OK);
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(second, 10, "PAUSE_TOGGLE"), SIMCONNECT_S_OK);
    ASSERT_EQ(SimConnect_TransmitClientEvent(second, 0, 10, 0, 1, 0x10), SIMCONNECT_S_OK);
    ASSERT_EQ(SimConnect_TransmitClientEvent(first, 0, 10, 1, 1, 0x10), SIMCONNECT_S_OK);
    ASSERT_EQ(SimConnect_TransmitClientEvent(first, 0, 11, 2, 1, 0x10), SIMCONNECT_S_OK);
    SimConnect_Close(first);
    SimConnect_Close(second);

    const std::vector<TransmittedEvent> expected {{"PAUSE_TOGGLE", 0}, {"GEAR_TOGGLE", 1}};
    EXPECT_EQ(endpoint.Events(), expected);
}

// Each broken frame goes over its own raw connection, so one refusal cannot hide another; the
// client opened beforehand must still work afterwards.
TEST_F(SimConnectEndpointTest, ABrokenRequestEndsOnlyThatConnection) {
    HANDLE good = OpenClient();
    simstandin::WireWriter unknownType;
    // 99 is not one of the request types.
    unknownType.U32(99);
    simstandin::WireWriter truncatedMap;
    // A MapEvent that stops after the event id, with no name behind it.
    truncatedMap.U32(static_cast<std::uint32_t>(simstandin::Request::MapEvent)).U32(5);
    simstandin::WireWriter nameTooLong;
    // Declares a name length of 100000, far over kMaxNameLength, with no bytes following.
    nameTooLong.U32(static_cast<std::uint32_t>(simstandin::Request::MapEvent)).U32(5).U32(100000);
    simstandin::WireWriter oversized;
    // Only a length prefix one over kMaxRequestSize and no payload, so the refusal has to come
    // from the length alone.
    oversized.U32(static_cast<std::uint32_t>(simstandin::kMaxRequestSize + 1));

    const std::vector<std::vector<std::uint8_t>> broken {
        Frame(unknownType), Frame(truncatedMap), Frame(nameTooLong), oversized.Bytes()};
    for (const auto& bytes : broken) {
        const int fd = simstandin::ConnectToEndpoint();
        ASSERT_GE(fd, 0);
        // The endpoint must close the connection without answering.
        EXPECT_FALSE(RawExchange(fd, bytes).has_value());
        ::close(fd);
    }
    Send(good, 912, "PAUSE_TOGGLE", 0);
    SimConnect_Close(good);
    EXPECT_EQ(endpoint.Events(), (std::vector<TransmittedEvent> {{"PAUSE_TOGGLE", 0}}));
}

// A MapEvent sent on a connection that never sent Open is answered with a failure code instead of
// being dropped, and nothing is recorded.
TEST_F(SimConnectEndpointTest, EventsBeforeOpenAreRefused) {
    const int fd = simstandin::ConnectToEndpoint();
    ASSERT_GE(fd, 0);
    simstandin::WireWriter map;
    map.U32(static_cast<std::uint32_t>(simstandin::Request::MapEvent)).U32(5).Text("GEAR_TOGGLE");
    EXPECT_EQ(RawExchange(fd, Frame(map)), std::optional<std::uint32_t>(0x80004005));
    ::close(fd);
    EXPECT_TRUE(endpoint.Records().empty());
}

// The second endpoint shares the fixture's folders and socket path; its error text names the
// cause, and the first endpoint keeps serving.
TEST_F(SimConnectEndpointTest, ASecondEndpointInTheSameFolderDoesNotStart) {
    simstandin::SimConnectEndpoint second;
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("another simulator"), std::string::npos);
    // The first one still serves.
    HANDLE handle = OpenClient();
    EXPECT_NE(handle, nullptr);
    SimConnect_Close(handle);
}

// A plain file left at the socket path must not stop Start; once the endpoint is destroyed, the
// path is gone and both query calls fail within their one-second wait.
TEST(SimConnectEndpointStartTest, ReplacesASocketFileLeftBehindAndRemovesItOnStop) {
    testsupport::IsolatedFolders folders;
    const auto path = simstandin::SocketPath();
    std::ofstream(path) << "stale";
    {
        // The inner block ends the endpoint's life before the checks below.
        simstandin::SimConnectEndpoint endpoint;
        ASSERT_TRUE(endpoint.Start());
        HANDLE handle = nullptr;
        EXPECT_EQ(SimConnect_Open(&handle, "test client", nullptr, 0, nullptr, 0), SIMCONNECT_S_OK);
        SimConnect_Close(handle);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(simstandin::QueryEvents(1s).has_value());
    std::ostringstream printed;
    EXPECT_FALSE(simstandin::PrintEvents(printed, 1s));
    // A failed PrintEvents writes nothing at all to the stream.
    EXPECT_TRUE(printed.str().empty());
}

}  // namespace
