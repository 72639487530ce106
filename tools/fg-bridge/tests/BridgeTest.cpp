// ksv-fgbridge as a client sees it: the program over a scripted FlightGear
// property server, reached through the FSUIPC link and the SimConnect library.
#include "ScriptedPropsServer.h"
#include "SimConnectApi.h"
#include "TestSupport.h"
#include "fsuipc/FSUIPC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace fgbridge::test {
namespace {

using namespace std::chrono_literals;

// The default Cessna's answers, less one: it has no logo lights.
const std::pair<const char*, const char*> kAircraft[] = {
    {"/controls/gear/gear-down", "false"},
    {"/gear/gear[0]/position-norm", "1"},
    {"/gear/gear[1]/position-norm", "1"},
    {"/gear/gear[2]/position-norm", "1"},
    {"/gear/gear[0]/wow", "true"},
    {"/controls/flight/flaps", "0"},
    {"/surface-positions/flap-pos-norm", "0"},
    {"/controls/gear/brake-parking", "0"},
    {"/controls/lighting/nav-lights", "false"},
    {"/controls/lighting/beacon", "false"},
    {"/controls/lighting/landing-lights", "false"},
    {"/controls/lighting/taxi-light", "false"},
    {"/controls/lighting/strobe", "false"},
    {"/controls/lighting/instruments-norm", "0"},
    {"/controls/switches/master-bat", "true"},
    {"/controls/switches/master-avionics", "false"},
    {"/controls/switches/magnetos", "3"},
    {"/controls/engines/engine[0]/throttle", "0"},
    {"/instrumentation/comm[0]/frequencies/selected-mhz", "118.3"},
    {"/instrumentation/comm[0]/frequencies/standby-mhz", "121.5"},
    {"/instrumentation/comm[1]/frequencies/selected-mhz", "119"},
    {"/instrumentation/comm[1]/frequencies/standby-mhz", "120"},
    {"/instrumentation/nav[0]/frequencies/selected-mhz", "110.5"},
    {"/instrumentation/nav[0]/frequencies/standby-mhz", "111"},
    {"/instrumentation/nav[1]/frequencies/selected-mhz", "112"},
    {"/instrumentation/nav[1]/frequencies/standby-mhz", "113"},
    {"/instrumentation/transponder/id-code", "1200"},
    {"/instrumentation/altimeter/setting-hpa", "1013.25"},
    {"/autopilot/locks/heading", ""},
    {"/autopilot/settings/heading-bug-deg", "90"},
    {"/autopilot/settings/target-altitude-ft", "3000"},
    {"/autopilot/settings/target-speed-kt", "100"},
    {"/autopilot/settings/vertical-speed-fpm", "-500"},
    {"/sim/freeze/master", "false"},
    {"/velocities/airspeed-kt", "0"},
    {"/position/altitude-ft", "13"},
    {"/orientation/heading-deg", "298"},
    {"/velocities/vertical-speed-fps", "0"},
};

// Evaluates `check` at least once and retries every 2 ms until it holds. It returns false once the
// timeout has passed.
template <typename Check>
bool Eventually(Check check, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class BridgeTest : public ::testing::Test {
protected:
    // Seeds the scripted server before it starts so the bridge's first poll sees the aircraft. It
    // then launches the bridge on the server's port, waits for two startup lines in that order,
    // and only then opens the FSUIPC link.
    void SetUp() override {
        for (const auto& [path, value] : kAircraft) server.Set(path, value);
        ASSERT_TRUE(server.Start());
        // --interval 5 keeps polling rounds short, so the Eventually checks settle quickly.
        bridge = std::make_unique<testsupport::ChildProcess>(std::vector<std::string> {
            (testsupport::BinDir() / "ksv-fgbridge").string(), "--port", std::to_string(server.Port()),
            "--interval", "5", "--exit-with-parent"});
        ASSERT_TRUE(WaitForLine("ksv-fgbridge: serving UIPCMAIN"));
        ASSERT_TRUE(WaitForLine(" events mapped"));
        ASSERT_TRUE(link.Open()) << link.ResultText();
    }

    // Reads the bridge's output up to a line containing `text`, keeping every line.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = bridge->ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            // An empty result from the child's output ends the wait early. Lines kept in `output`
            // are searched later by the mapping-report test.
            if (!line) return false;
            output.push_back(*line);
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }

    // For sizes below 8, the sign extension is undone by the mask on the next line, so the result
    // is the field's unsigned value. A short holding -500 reads as 65036, which is why the
    // vertical-speed check subtracts 0x10000.
    std::int64_t Read(std::uint32_t offset, std::uint32_t size) {
        std::int64_t value = 0;
        EXPECT_EQ(link.ReadAndProcess(offset, size, &value), fsuipc::FSUIPC_ERR_OK);
        if (size < 8 && (value >> (size * 8 - 1)) & 1) value |= ~0LL << (size * 8);  // sign of shorter fields
        return size == 8 ? value : value & ((1LL << (size * 8)) - 1);
    }

    void Write(std::uint32_t offset, std::uint32_t size, std::int64_t value) {
        ASSERT_EQ(link.WriteAndProcess(offset, size, &value), fsuipc::FSUIPC_ERR_OK);
    }

    // Members are built in this order and destroyed in reverse, so the link closes before the
    // bridge process and the server go away.
    testsupport::IsolatedFolders folders;
    ScriptedPropsServer server;
    std::unique_ptr<testsupport::ChildProcess> bridge;
    std::vector<std::string> output;
    fsuipc::CFSUIPC link;
};

TEST_F(BridgeTest, MappedOffsetsCarryFlightGearsValues) {
    EXPECT_EQ(Read(0x0BE8, 4), 0);
    EXPECT_EQ(Read(0x0BEC, 4), 16383);
    // selected-mhz 118.3 goes through bcd-mhz: 11830 - 10000 = 1830, encoded as 0x1830.
    EXPECT_EQ(Read(0x034E, 2), 0x1830);
    // 0x2150 is 121.5 MHz in the same form.
    EXPECT_EQ(Read(0x311A, 2), 0x2150);
    // Transponder code 1200 through the bcd conversion gives 0x1200.
    EXPECT_EQ(Read(0x0354, 2), 0x1200);
    EXPECT_EQ(Read(0x0330, 2), 16212);
    EXPECT_EQ(Read(0x281C, 4), 1);
    EXPECT_EQ(Read(0x0366, 2), 1);
    EXPECT_EQ(Read(0x07F2, 2) - 0x10000, -500);
    // The expected value is the altitude of 13 times 0.3048 times 2^32, rounded to nearest.
    EXPECT_EQ(Read(0x0570, 8), static_cast<std::int64_t>(13 * 0.3048 * 65536.0 * 65536.0 + 0.5));

    // The simulator moves: the offsets follow within a few polling rounds.
    server.Set("/controls/gear/gear-down", "true");
    server.Set("/controls/lighting/taxi-light", "true");
    server.Set("/instrumentation/comm[0]/frequencies/selected-mhz", "122.8");
    EXPECT_TRUE(Eventually([&] { return Read(0x0BE8, 4) == 16383; }));
    EXPECT_TRUE(Eventually([&] { return Read(0x0D0C, 2) == 0x0008; }));
    // 122.8 gives 12280 - 10000 = 2280, encoded as 0x2280.
    EXPECT_TRUE(Eventually([&] { return Read(0x034E, 2) == 0x2280; }));
}

TEST_F(BridgeTest, ClientWritesSetPropertiesAndOtherOffsetsStayMemory) {
    Write(0x0BE8, 4, 16383);
    EXPECT_TRUE(server.WaitFor("/controls/gear/gear-down", "1", 2s));
    // 0x2345 decodes through ToPropertyText to khz 123450, printed as "123.450".
    Write(0x034E, 2, 0x2345);
    EXPECT_TRUE(server.WaitFor("/instrumentation/comm[0]/frequencies/selected-mhz", "123.450", 2s));
    Write(0x088C, 2, 8192);
    EXPECT_TRUE(server.WaitFor("/controls/engines/engine[0]/throttle", "0.5", 2s));
    // A string-set conversion writes its text when the offset becomes 1.
    Write(0x07BC, 4, 1);
    EXPECT_TRUE(server.WaitFor("/autopilot/locks/heading", "dg-heading-hold", 2s));
    // The value written reads back at once, before FlightGear is asked again.
    EXPECT_EQ(Read(0x034E, 2), 0x2345);

    // Nav and taxi on, and bit 8 (logo lights, which this aircraft lacks) stays memory.
    Write(0x0D0C, 2, 0x0109);
    EXPECT_TRUE(server.WaitFor("/controls/lighting/nav-lights", "1", 2s));
    EXPECT_TRUE(server.WaitFor("/controls/lighting/taxi-light", "1", 2s));
    // The whole short reads back, including bit 8, which is kept only in memory.
    EXPECT_EQ(Read(0x0D0C, 2), 0x0109);
    EXPECT_FALSE(server.Get("/controls/lighting/logo-lights").has_value());

    // Read-only and unmapped offsets: memory, nothing sent.
    Write(0x0BC0, 2, 1234);
    // A write to a read-only offset is kept in memory and reads back unchanged.
    EXPECT_EQ(Read(0x0BC0, 2), 1234);
    Write(0x0580, 4, 5);
    // The server's heading still reads "298" after the write.
    EXPECT_TRUE(Eventually([&] { return server.Get("/orientation/heading-deg") == std::optional<std::string>("298"); }));
}

TEST_F(BridgeTest, SimConnectEventsSetPropertiesAndRunCommands) {
    HANDLE handle = nullptr;
    ASSERT_EQ(SimConnect_Open(&handle, "bridge test", nullptr, 0, nullptr, 0), SIMCONNECT_S_OK);
    // Each client event id is its index in this array; NOT_IN_TABLE comes last to draw the ignore
    // message.
    const char* names[] = {"PARKING_BRAKES", "COM_RADIO_SET", "FLAPS_INCR", "PAUSE_TOGGLE",
                           "GEAR_TOGGLE",    "XPNDR_SET",     "NOT_IN_TABLE"};
    for (DWORD id = 0; id < std::size(names); ++id) {
        ASSERT_EQ(SimConnect_MapClientEventToSimEvent(handle, id, names[id]), SIMCONNECT_S_OK);
    }
    auto transmit = [&](DWORD id, DWORD data) {
        ASSERT_EQ(SimConnect_TransmitClientEvent(handle, SIMCONNECT_OBJECT_ID_USER, id, data,
                                                 SIMCONNECT_GROUP_PRIORITY_HIGHEST,
                                                 SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY),
                  SIMCONNECT_S_OK);
    };
    transmit(0, 0);
    EXPECT_TRUE(server.WaitFor("/controls/gear/brake-parking", "1", 2s));
    // Once the property reads "1", a later polling round puts 32767 into the offset.
    EXPECT_TRUE(Eventually([&] { return Read(0x0BC8, 2) == 32767; }));
    // 0x2470 decodes as 124.700 MHz.
    transmit(1, 0x2470);
    EXPECT_TRUE(server.WaitFor("/instrumentation/comm[0]/frequencies/selected-mhz", "124.700", 2s));
    transmit(2, 0);
    // The expected text has ten significant digits, the same form FormatNumber gives.
    EXPECT_TRUE(server.WaitFor("/controls/flight/flaps", "0.3333333333", 2s));
    transmit(3, 0);
    EXPECT_TRUE(server.WaitFor("/sim/freeze/master", "true", 2s));
    EXPECT_TRUE(Eventually([&] { return Read(0x0264, 2) == 1; }));
    transmit(4, 0);
    EXPECT_TRUE(server.WaitFor("/controls/gear/gear-down", "1", 2s));
    // BCD 0x7000 decodes to "7000".
    transmit(5, 0x7000);
    EXPECT_TRUE(server.WaitFor("/instrumentation/transponder/id-code", "7000", 2s));
    transmit(6, 0);
    EXPECT_TRUE(WaitForLine("event NOT_IN_TABLE is not in the mapping table; ignored"));
    // The parking brake toggles back from the value FlightGear holds.
    transmit(0, 0);
    EXPECT_TRUE(server.WaitFor("/controls/gear/brake-parking", "0", 2s));
    // Exactly one command, "pause", reached the server.
    EXPECT_EQ(server.Commands(), std::vector<std::string> {"pause"});
    SimConnect_Close(handle);
}

TEST_F(BridgeTest, SaysWhatItMappedAndComesBackAfterARestart) {
    auto has = [&](const std::string& text) {
        return std::any_of(output.begin(), output.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // Each has() call searches every line collected from the bridge so far.
    EXPECT_TRUE(has("connected to FlightGear at 127.0.0.1:" + std::to_string(server.Port())));
    // The Cessna's own gear lever is not in this tree: the generic one is used.
    EXPECT_TRUE(has("mapped 0x0BE8 int rw /controls/gear/gear-down-command|/controls/gear/gear-down (bool 16383) as "
                    "/controls/gear/gear-down"));
    EXPECT_TRUE(has("mapped 0x0BEC int r /gear/gear[0]/position-norm (scale 16383)"));
    EXPECT_TRUE(has("not mapped 0x0D0C short rw /controls/lighting/logo-lights (bit 8): FlightGear has no "
                    "/controls/lighting/logo-lights"));
    EXPECT_TRUE(has("mapped 0x281C uint rw /controls/switches/master-bat|/controls/electric/battery-switch (bool 1) as "
                    "/controls/switches/master-bat"));
    EXPECT_TRUE(has("not mapped event TOGGLE_LOGO_LIGHTS: toggle /controls/lighting/logo-lights"));
    EXPECT_TRUE(has("mapped event PAUSE_TOGGLE: run pause"));

    // FlightGear quits and comes back on the same port with the gear down.
    const std::uint16_t port = server.Port();
    // Stopping the server must make the bridge report the loss before a new server takes the same
    // port.
    server.Stop();
    ASSERT_TRUE(WaitForLine("lost FlightGear at 127.0.0.1:" + std::to_string(port)));
    ScriptedPropsServer restarted;
    for (const auto& [path, value] : kAircraft) restarted.Set(path, value);
    // The restarted server reports the gear down, so the offset read below can only pass once the
    // bridge has polled the new connection.
    restarted.Set("/controls/gear/gear-down", "true");
    ASSERT_TRUE(restarted.Start(port));
    // Reconnecting can take longer than a polling round, hence the longer wait.
    ASSERT_TRUE(WaitForLine("connected to FlightGear", 15s));
    EXPECT_TRUE(Eventually([&] { return Read(0x0BE8, 4) == 16383; }));
    // A client write must reach the restarted server, showing that requests flow over the new
    // connection too.
    Write(0x0BC8, 2, 32767);
    EXPECT_TRUE(restarted.WaitFor("/controls/gear/brake-parking", "1", 3s));
}

}  // namespace
}  // namespace fgbridge::test
