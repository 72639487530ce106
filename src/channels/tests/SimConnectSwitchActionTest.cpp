/*
 * Checks RunSimConnectSwitchAction, which sends one SimConnect event for a switch and reports the
 * outcome through a log and a status sink. The fixture points a log at an isolated data folder and
 * records every status post, so each test can read back both what was logged and what was shown.
 * The cases cover a send that fails because no simulator runs, a send that succeeds, and the two
 * paths that do nothing: the action disabled and a null client.
 */
#include "channels/SimConnectSwitchAction.h"

#include "channels/SimConnectClient.h"
#include "common/Log.h"
#include "common/StatusSink.h"

#include "TestSimulator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using channels::RunSimConnectSwitchAction;
using channels::SimConnectClient;

// Keeps every post as a kind and text pair. Id posts are stored as "#" followed by the id, so both
// kinds of post compare in one list.
class RecordingStatus : public common::IStatusSink {
public:
    bool PostStatusText(int kind, const std::string& text) override {
        posts.emplace_back(kind, text);
        return true;
    }
    bool PostStatusId(int stringId, int kind) override {
        posts.emplace_back(kind, "#" + std::to_string(stringId));
        return true;
    }
    std::vector<std::pair<int, std::string>> posts;
};

class SimConnectSwitchActionTest : public ::testing::Test {
protected:
    // Sets the log file inside the isolated data folder and turns logging on; LogText reads that
    // same file back.
    SimConnectSwitchActionTest() {
        log.SetFileName(folders.Data() / "Kestrova.log");
        log.Enable(true);
    }

    std::string LogText() const {
        return testsupport::ReadFile(folders.Data() / "Kestrova.log");
    }

    // Every run sends id 137 as THROTTLE_FULL. The result is 0 both for a sent event and when
    // nothing is attempted, and nonzero only for a failed send.
    std::int32_t Run(SimConnectClient* client, bool disabled, const std::string& data = "") {
        return RunSimConnectSwitchAction(client, disabled, 137, "THROTTLE_FULL", data, log, status);
    }

    testsupport::IsolatedFolders folders;
    common::CLog log;
    RecordingStatus status;
};

TEST_F(SimConnectSwitchActionTest, AFailedSendIsLoggedAndReported) {
    SimConnectClient client("Kestrova KPM", true, testsupport::BinDir());  // no simulator runs
    EXPECT_NE(Run(&client, false), 0);
    EXPECT_NE(LogText().find("Sending event THROTTLE_FULL to SimConnect"), std::string::npos) << LogText();
    ASSERT_EQ(status.posts.size(), 1u);
    // The failure produces exactly one post, of kind 5, which names the event.
    EXPECT_EQ(status.posts[0], std::make_pair(5, std::string("SimConnect event THROTTLE_FULL failed")));
}

TEST_F(SimConnectSwitchActionTest, ASentEventIsLoggedButNotReported) {
    channels::TestSimulator simulator;
    ASSERT_TRUE(simulator.Ready());
    SimConnectClient client("Kestrova KPM", true, testsupport::BinDir());
    EXPECT_EQ(Run(&client, false, "90"), 0);
    EXPECT_EQ(simulator.NextLine(), "MAP 137 THROTTLE_FULL");
    EXPECT_EQ(simulator.NextLine(), "EVENT THROTTLE_FULL 90 0 1 16");
    EXPECT_NE(LogText().find("Sending event THROTTLE_FULL to SimConnect"), std::string::npos);
    EXPECT_TRUE(status.posts.empty());
}

TEST_F(SimConnectSwitchActionTest, DisabledOrWithoutClientNothingHappens) {
    // This client would fail every send, so any attempt would be reported.
    testsupport::TempDir noBridge;
    SimConnectClient client("Kestrova KPM", true, noBridge.Path());
    EXPECT_EQ(Run(&client, true), 0);
    EXPECT_EQ(Run(nullptr, false), 0);
    EXPECT_TRUE(status.posts.empty());
    EXPECT_EQ(LogText().find("Sending event"), std::string::npos);
    // IsBound staying false shows that neither path even loaded the bridge.
    EXPECT_FALSE(client.IsBound());
}

}  // namespace
