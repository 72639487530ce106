/*
 * Exercises SimConnectClient against a test simulator process that prints one text line for each
 * mapping and each event it receives, so every test checks the client by reading those lines in
 * order. Each test gets a fresh enabled client from the fixture and starts the simulator itself,
 * so the client's first send decides whether a connection opens. The cases cover mapping and
 * sending, retrying while no simulator runs, a lost connection, enabling and disabling, broken
 * bridge folders, concurrent sends and binds, explicit connect and disconnect, and the reading of
 * event data text.
 */
#include "channels/SimConnectClient.h"

#include "FreshProcess.h"
#include "TestSimulator.h"

#include "platform/Folders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using channels::SimConnectClient;
using channels::TestSimulator;

// Every client in these tests uses this one name, including the extra clients made inside tests.
constexpr const char* kClientName = "Kestrova KPM";

class SimConnectClientTest : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT because fatal assertions cannot be used in a function that
    // returns a value; a simulator that never printed READY still fails the test, and later reads
    // find no lines.
    std::unique_ptr<TestSimulator> StartSimulator() {
        auto simulator = std::make_unique<TestSimulator>();
        EXPECT_TRUE(simulator->Ready());
        return simulator;
    }

    testsupport::IsolatedFolders folders;
    // Built enabled and told to load its bridge from the test binaries folder; it is declared
    // after folders, so the isolated folders exist before the client is constructed.
    SimConnectClient client {kClientName, true, testsupport::BinDir()};
};

TEST_F(SimConnectClientTest, SendsMappedEventsToTheUsersAircraftAtHighestPriority) {
    auto simulator = StartSimulator();
    // Each send maps the id to the event name before sending, so one send yields two simulator
    // lines. The data text "1200" arrives as the number 1200, and empty data arrives as 0.
    EXPECT_EQ(client.SendEvent(137, "THROTTLE_FULL", ""), SimConnectClient::kOk);
    EXPECT_EQ(client.SendEvent(576, "COM_RADIO_SET", "1200"), SimConnectClient::kOk);
    EXPECT_EQ(simulator->NextLine(), "MAP 137 THROTTLE_FULL");
    EXPECT_EQ(simulator->NextLine(), "EVENT THROTTLE_FULL 0 0 1 16");
    EXPECT_EQ(simulator->NextLine(), "MAP 576 COM_RADIO_SET");
    EXPECT_EQ(simulator->NextLine(), "EVENT COM_RADIO_SET 1200 0 1 16");
    EXPECT_TRUE(client.IsBound());
}

TEST_F(SimConnectClientTest, TheSameEventSentTwiceIsMappedTwice) {
    auto simulator = StartSimulator();
    ASSERT_EQ(client.SendEvent(762, "GEAR_TOGGLE", ""), SimConnectClient::kOk);
    ASSERT_EQ(client.SendEvent(762, "GEAR_TOGGLE", ""), SimConnectClient::kOk);
    // The mapping is not remembered between sends: the second send of id 762 maps it again, so
    // four lines arrive.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(simulator->NextLine(), "MAP 762 GEAR_TOGGLE");
        EXPECT_EQ(simulator->NextLine(), "EVENT GEAR_TOGGLE 0 0 1 16");
    }
}

TEST_F(SimConnectClientTest, WithoutASimulatorSendsFailAndTheNextSendTriesAgain) {
    // With no simulator the send fails and LastResult keeps the failure, yet the bridge stays
    // bound. Once a simulator starts, the next send connects without any explicit Connect.
    EXPECT_NE(client.SendEvent(912, "PAUSE_TOGGLE", ""), SimConnectClient::kOk);
    EXPECT_NE(client.LastResult(), SimConnectClient::kOk);
    EXPECT_TRUE(client.IsBound());

    auto simulator = StartSimulator();
    EXPECT_EQ(client.SendEvent(912, "PAUSE_TOGGLE", ""), SimConnectClient::kOk);
    EXPECT_EQ(simulator->NextLine(), "MAP 912 PAUSE_TOGGLE");
}

TEST_F(SimConnectClientTest, ADroppedConnectionIsNotOpenedAgain) {
    auto simulator = StartSimulator();
    ASSERT_EQ(client.SendEvent(912, "PAUSE_TOGGLE", ""), SimConnectClient::kOk);
    // After the simulator is killed and a new one starts, this client's send still fails. It does
    // not reopen a connection it once had, unlike the never-connected case above.
    simulator->Kill();
    simulator.reset();
    simulator = StartSimulator();
    EXPECT_NE(client.SendEvent(912, "PAUSE_TOGGLE", ""), SimConnectClient::kOk);
    // A new client (as the program makes on refresh) reaches the new simulator.
    SimConnectClient fresh(kClientName, true, testsupport::BinDir());
    EXPECT_EQ(fresh.SendEvent(912, "PAUSE_TOGGLE", ""), SimConnectClient::kOk);
    EXPECT_EQ(simulator->NextLine(), "MAP 912 PAUSE_TOGGLE");
}

TEST_F(SimConnectClientTest, WhenDisabledNothingIsLoadedOrSent) {
    auto simulator = StartSimulator();
    SimConnectClient disabled(kClientName, false, testsupport::BinDir());
    // A disabled client reports success for SendEvent and Connect without loading anything, so
    // IsBound stays false.
    EXPECT_EQ(disabled.SendEvent(137, "THROTTLE_FULL", "5"), SimConnectClient::kOk);
    EXPECT_EQ(disabled.Connect(), SimConnectClient::kOk);
    EXPECT_FALSE(disabled.IsBound());

    // Enabling takes effect at once; the simulator's first record is this send.
    disabled.SetEnabled(true);
    EXPECT_EQ(disabled.SendEvent(725, "ALL_LIGHTS_TOGGLE", ""), SimConnectClient::kOk);
    EXPECT_EQ(simulator->NextLine(), "MAP 725 ALL_LIGHTS_TOGGLE");
    disabled.SetEnabled(false);
    // These two sends after disabling again produce no lines: the next line is still the EVENT
    // half of the send made while enabled.
    EXPECT_EQ(disabled.SendEvent(137, "THROTTLE_FULL", ""), SimConnectClient::kOk);
    EXPECT_EQ(disabled.SendEvent(762, "GEAR_TOGGLE", ""), SimConnectClient::kOk);
    EXPECT_EQ(simulator->NextLine(), "EVENT ALL_LIGHTS_TOGGLE 0 0 1 16");
    // The fixture client's MAP arriving next shows that the disabled sends left no record at the
    // simulator.
    EXPECT_EQ(client.SendEvent(580, "XPNDR_SET", "4608"), SimConnectClient::kOk);
    EXPECT_EQ(simulator->NextLine(), "MAP 580 XPNDR_SET");
}

TEST_F(SimConnectClientTest, WithoutAWorkingBridgeBindFailsAndSendsReturnFail) {
    // When the client library is already resident in this process, the test reruns itself in a
    // fresh process and reports only that run's result.
    if (simstandin::ClientLibraryResident()) {
        EXPECT_TRUE(simstandin::RunCurrentTestInFreshProcess());
        return;
    }
    auto simulator = StartSimulator();
    testsupport::TempDir withoutClientLibrary;
    // This folder holds the bridge but not the client library; it is the first of three broken
    // setups.
    fs::copy_file(testsupport::BinDir() / "simbridge.so", withoutClientLibrary / "simbridge.so");
    testsupport::TempDir empty;
    const std::pair<const char*, fs::path> cases[] = {
        {"no libSimConnect.so", withoutClientLibrary.Path()},
        {"no simbridge.so", empty.Path()},
        {"an export missing", platform::ProgramFolder() / "simbridge-missing-export"},
    };
    for (const auto& [what, folder] : cases) {
        SCOPED_TRACE(what);
        // For each broken folder, Bind fails, Connect and SendEvent return kFail, and Disconnect
        // still returns kOk.
        SimConnectClient broken(kClientName, true, folder);
        EXPECT_FALSE(broken.Bind());
        EXPECT_FALSE(broken.IsBound());
        EXPECT_EQ(broken.Connect(), SimConnectClient::kFail);
        EXPECT_EQ(broken.SendEvent(137, "THROTTLE_FULL", ""), SimConnectClient::kFail);
        EXPECT_EQ(broken.Disconnect(), SimConnectClient::kOk);
    }
    // Nothing reached the simulator: its first record is a working client's.
    ASSERT_EQ(client.SendEvent(701, "KOHLSMAN_SET", "16211"), SimConnectClient::kOk);
    EXPECT_EQ(simulator->NextLine(), "MAP 701 KOHLSMAN_SET");
}

TEST_F(SimConnectClientTest, SeveralThreadsSendWhileTheGuiThreadBinds) {
    auto simulator = StartSimulator();
    // Four sender threads each send 25 events under their own ids, 900 to 903, while a fifth
    // thread calls Bind 25 times on the same client.
    constexpr int kThreads = 4;
    constexpr int kSends = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures {0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSends; ++i) {
                if (client.SendEvent(900 + t, "VIEW_MODE", std::to_string(i)) != SimConnectClient::kOk) ++failures;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kSends; ++i) client.Bind();
    });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    int events = 0;
    // Every successful send yields a MAP line and an EVENT line, so 2 × 4 × 25 = 200 lines are
    // read, and exactly 100 of them must be VIEW_MODE events. A missing line ends the test through
    // ASSERT.
    for (int i = 0; i < 2 * kThreads * kSends; ++i) {
        const auto line = simulator->NextLine();
        ASSERT_TRUE(line.has_value());
        if (line->starts_with("EVENT VIEW_MODE ")) ++events;
    }
    EXPECT_EQ(events, kThreads * kSends);
}

TEST_F(SimConnectClientTest, SwitchingSimConnectOffWhileSwitchesSendIsSafe) {
    auto simulator = StartSimulator();
    std::atomic<bool> done {false};
    // One thread flips enabled on and off as fast as it can while three threads send 40 times
    // each. Every send must return kOk, whether it went out or was skipped while disabled.
    std::thread settings([&] {
        while (!done) client.SetEnabled(!client.IsEnabled());
    });
    std::vector<std::thread> boards;
    std::atomic<int> failures {0};
    for (int t = 0; t < 3; ++t) {
        boards.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                if (client.SendEvent(912, "PAUSE_TOGGLE", "") != SimConnectClient::kOk) ++failures;
            }
        });
    }
    for (auto& board : boards) board.join();
    done = true;
    settings.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(SimConnectClientTest, DisconnectClosesAndTheNextSendOpensAgain) {
    auto simulator = StartSimulator();
    EXPECT_EQ(client.Disconnect(), SimConnectClient::kOk);  // nothing open
    ASSERT_EQ(client.Connect(), SimConnectClient::kOk);
    // A second Connect while a connection is already open also succeeds.
    ASSERT_EQ(client.Connect(), SimConnectClient::kOk);
    EXPECT_EQ(client.Disconnect(), SimConnectClient::kOk);
    // After Disconnect, SendEvent opens a new connection by itself, so the simulator still records
    // the mapping.
    EXPECT_EQ(client.SendEvent(137, "THROTTLE_FULL", "1"), SimConnectClient::kOk);
    EXPECT_EQ(simulator->NextLine(), "MAP 137 THROTTLE_FULL");
}

TEST(SimConnectClientEventDataTest, ReadsDecimalTextAsA32BitValue) {
    // The cases show leading spaces and a plus sign being skipped, text after the digits ignored
    // and text without digits giving 0. Values are clamped to the signed 32-bit range and then
    // taken as unsigned: "4294967295" becomes 0x7FFFFFFF, the huge negative number becomes
    // 0x80000000, and -16383 keeps its two's-complement bit pattern.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"1200", 1200},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"  +7", 7},
        {"-16383", static_cast<std::uint32_t>(-16383)},
        {"2147483647", 0x7FFFFFFF},
        {"4294967295", 0x7FFFFFFF},
        {"-99999999999999999999999", 0x80000000},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(SimConnectClient::EventData(text), value) << text;
}

}  // namespace
