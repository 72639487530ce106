#include "SimConnectApi.h"
#include "SimConnectEndpoint.h"
#include "SimConnectWire.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using simstandin::EndpointRecord;

class SimConnectStandinTest : public ::testing::Test {
protected:
    // The endpoint starts after folders exists, because members are built in declaration order.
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

// No endpoint exists in these fresh folders. Open fails and writes nullptr over the caller's
// handle; a null out-pointer is refused with its own error.
TEST(SimConnectStandinOpenTest, FailsWhenNoSimulatorListens) {
    testsupport::IsolatedFolders folders;
    // A non-null start value, so the test can see Open clear it.
    HANDLE handle = reinterpret_cast<HANDLE>(0x1);
    EXPECT_EQ(SimConnect_Open(&handle, "test client", nullptr, 0, nullptr, 0), SIMCONNECT_E_FAIL);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(SimConnect_Open(nullptr, "test client", nullptr, 0, nullptr, 0), SIMCONNECT_E_POINTER);
}

// Only Map and Transmit reach the endpoint. A transmit record carries the name the earlier map
// gave its id, and records keep the order of the calls.
TEST_F(SimConnectStandinTest, MappedAndTransmittedEventsReachTheSimulatorInOrder) {
    HANDLE handle = OpenClient();
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(handle, 576, "COM_RADIO_SET"), SIMCONNECT_S_OK);
    ASSERT_EQ(SimConnect_TransmitClientEvent(handle, SIMCONNECT_OBJECT_ID_USER, 576, 0x1200,
                                             SIMCONNECT_GROUP_PRIORITY_HIGHEST,
                                             SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY),
              SIMCONNECT_S_OK);
    ASSERT_EQ(SimConnect_TransmitClientEvent(handle, 7, 576, static_cast<DWORD>(-16383), 3, 0), SIMCONNECT_S_OK);

    const auto records = endpoint.Records();
    // One Map record and two Transmit records.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, EndpointRecord::Kind::Map);
    EXPECT_EQ(records[0].eventId, 576u);
    EXPECT_EQ(records[0].name, "COM_RADIO_SET");
    EXPECT_EQ(records[1].kind, EndpointRecord::Kind::Transmit);
    EXPECT_EQ(records[1].name, "COM_RADIO_SET");
    EXPECT_EQ(records[1].data, 0x1200);
    // The named constants arrive as object 0, group 1 and flags 0x10.
    EXPECT_EQ(records[1].objectId, 0u);
    EXPECT_EQ(records[1].groupId, 1u);
    EXPECT_EQ(records[1].flags, 0x10u);
    // The DWORD bit pattern of -16383 comes back as signed data.
    EXPECT_EQ(records[2].data, -16383);
    EXPECT_EQ(records[2].objectId, 7u);
    EXPECT_EQ(SimConnect_Close(handle), SIMCONNECT_S_OK);
}

// After Close the handle is unknown to the library: a second Close, any send, and a null handle
// all give E_HANDLE, and none reach the endpoint.
TEST_F(SimConnectStandinTest, ClosedOrUnknownHandlesAreRefused) {
    HANDLE handle = OpenClient();
    ASSERT_EQ(SimConnect_Close(handle), SIMCONNECT_S_OK);
    EXPECT_EQ(SimConnect_Close(handle), SIMCONNECT_E_HANDLE);
    EXPECT_EQ(SimConnect_MapClientEventToSimEvent(handle, 1, "PAUSE_TOGGLE"), SIMCONNECT_E_HANDLE);
    EXPECT_EQ(SimConnect_TransmitClientEvent(handle, 0, 1, 0, 1, 0x10), SIMCONNECT_E_HANDLE);
    EXPECT_EQ(SimConnect_TransmitClientEvent(nullptr, 0, 1, 0, 1, 0x10), SIMCONNECT_E_HANDLE);
    EXPECT_TRUE(endpoint.Records().empty());
}

// A name one character over kMaxNameLength is refused inside the library, so only the second call,
// at exactly the limit, leaves a record.
TEST_F(SimConnectStandinTest, AnOverlongEventNameIsRefusedBeforeSending) {
    HANDLE handle = OpenClient();
    const std::string name(simstandin::kMaxNameLength + 1, 'X');
    EXPECT_EQ(SimConnect_MapClientEventToSimEvent(handle, 1, name.c_str()), SIMCONNECT_E_INVALIDARG);
    EXPECT_EQ(SimConnect_MapClientEventToSimEvent(handle, 1, name.substr(1).c_str()), SIMCONNECT_S_OK);
    EXPECT_EQ(endpoint.Records().size(), 1u);
    SimConnect_Close(handle);
}

// Once the endpoint has stopped, sends on a still-open handle fail, but Close still succeeds.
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
    // One call from each group of unimplemented entry points; InsertString takes null arguments
    // and still only answers NOTIMPL.
    const std::function<HRESULT()> calls[] = {
        [&] { return SimConnect_CallDispatch(handle, nullptr, nullptr); },
        [&] { return SimConnect_SubscribeToSystemEvent(handle, 1, "4sec"); },
        [&] { return SimConnect_AICreateSimulatedObject(handle, "title", position, 2); },
        [&] { return SimConnect_WeatherSetModeGlobal(handle); },
        [&] { return SimConnect_InsertString(nullptr, 0, nullptr, nullptr, "text"); },
    };
    for (const auto& call : calls) EXPECT_EQ(call(), SIMCONNECT_E_NOTIMPL);
    // No unimplemented call sends anything to the endpoint.
    EXPECT_TRUE(endpoint.Records().empty());
    SimConnect_Close(handle);
}

// A simulator that answers the first request after Open badly, then serves
// whatever comes next with S_OK. It tells whether the client came back with
// another request on the same connection or closed it.
class MisbehavingEndpoint {
public:
    // LateReply answers the second request only after the client's wait; PartFrame sends some
    // bytes, waits past that point, then sends more; TrailingBytes sends bytes beyond what the
    // client expects.
    enum class Fault { LateReply, PartFrame, TrailingBytes };
    // ClientClosed when the connection ends without another frame, AnotherRequest when one more
    // frame arrives, Silence when nothing happens within the waits.
    enum class Afterwards { ClientClosed, AnotherRequest, Silence };

    // Binds at SocketPath in the current folders; Serve runs on its own thread only when bind and
    // listen both succeed.
    explicit MisbehavingEndpoint(Fault fault) {
        mListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = simstandin::SocketPath();
        // The terminator comes from zeroing address above, which holds while the path is shorter
        // than sun_path.
        std::memcpy(address.sun_path, path.c_str(), path.native().size());
        mListening = ::bind(mListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(mListener, 1) == 0;
        if (mListening) mDone = std::async(std::launch::async, [this, fault] { return Serve(fault); });
    }

    // Waits for Serve to finish before closing the listener, so the serving thread never uses a
    // closed descriptor.
    ~MisbehavingEndpoint() {
        if (mDone.valid()) mDone.wait();
        ::close(mListener);
    }

    bool Listening() const { return mListening; }
    // A future can be read only once, so Outcome may be called once; after that mDone is no longer
    // valid and the destructor skips the wait.
    Afterwards Outcome() { return mDone.get(); }

private:
    // One framed U32 result, the reply shape the client reads.
    static void Reply(int fd, std::uint32_t result) {
        simstandin::WireWriter reply;
        reply.U32(result);
        simstandin::SendFrame(fd, reply.Bytes());
    }

    static void SendRaw(int fd, const std::vector<std::uint8_t>& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    Afterwards Serve(Fault fault) {
        pollfd entry {mListener, POLLIN, 0};
        // Waits five seconds for the single connection this server ever accepts.
        if (::poll(&entry, 1, 5000) != 1) return Afterwards::Silence;
        const int fd = ::accept(mListener, nullptr, nullptr);
        const auto outcome = Converse(fd, fault);
        ::close(fd);
        return outcome;
    }

    // The first frame is the client's Open and gets S_OK; the second request gets the faulty
    // answer.
    Afterwards Converse(int fd, Fault fault) {
        constexpr std::chrono::milliseconds kWait {5000};
        // Longer than the client's wait for a reply, which the test's E_FAIL expectations rely on.
        constexpr auto kBeyondClientTimeout = std::chrono::milliseconds(2500);
        if (!simstandin::ReceiveFrame(fd, simstandin::kMaxRequestSize, kWait)) return Afterwards::Silence;
        Reply(fd, SIMCONNECT_S_OK);
        if (!simstandin::ReceiveFrame(fd, simstandin::kMaxRequestSize, kWait)) return Afterwards::Silence;
        switch (fault) {
        case Fault::LateReply:
            std::this_thread::sleep_for(kBeyondClientTimeout);
            Reply(fd, SIMCONNECT_S_OK);
            break;
        case Fault::PartFrame:
            SendRaw(fd, {4, 0, 0, 0, 0, 0});
            std::this_thread::sleep_for(kBeyondClientTimeout);
            SendRaw(fd, {0, 0});
            break;
        case Fault::TrailingBytes:
            SendRaw(fd, {8, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
            break;
        }
        // Readable means either a new frame or end of file; ReceiveFrame failing after that is
        // read as the client having closed.
        pollfd entry {fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(kWait.count())) != 1) return Afterwards::Silence;
        if (!simstandin::ReceiveFrame(fd, simstandin::kMaxRequestSize, kWait)) return Afterwards::ClientClosed;
        // This S_OK is what would make the client's next call succeed had it kept the old
        // connection.
        Reply(fd, SIMCONNECT_S_OK);
        return Afterwards::AnotherRequest;
    }

    int mListener = -1;
    bool mListening = false;
    std::future<Afterwards> mDone;
};

// Each fault gets fresh folders and its own server. The map fails, the transmit must fail as well,
// and the server must then see the client close, not send again.
TEST(SimConnectStandinFaultTest, AFailedExchangeClosesTheConnectionSoNoStaleReplyAnswersTheNextRequest) {
    using Fault = MisbehavingEndpoint::Fault;
    for (const Fault fault : {Fault::LateReply, Fault::PartFrame, Fault::TrailingBytes}) {
        // Labels any failure with the number of the fault being tried.
        SCOPED_TRACE(static_cast<int>(fault));
        testsupport::IsolatedFolders folders;
        // Built after folders, so it is destroyed first and its thread is joined while the folders
        // still exist.
        MisbehavingEndpoint endpoint(fault);
        ASSERT_TRUE(endpoint.Listening());
        HANDLE handle = nullptr;
        ASSERT_EQ(SimConnect_Open(&handle, "test client", nullptr, 0, nullptr, 0), SIMCONNECT_S_OK);
        EXPECT_EQ(SimConnect_MapClientEventToSimEvent(handle, 912, "PAUSE_TOGGLE"), SIMCONNECT_E_FAIL);
        // Only a late reply or the tail of the broken frame could make this S_OK.
        EXPECT_EQ(SimConnect_TransmitClientEvent(handle, 0, 912, 0, 1, 0x10), SIMCONNECT_E_FAIL);
        EXPECT_EQ(endpoint.Outcome(), MisbehavingEndpoint::Afterwards::ClientClosed);
        EXPECT_EQ(SimConnect_Close(handle), SIMCONNECT_S_OK);
    }
}

}  // namespace
