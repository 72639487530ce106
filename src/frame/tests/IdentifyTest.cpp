// Identify of an output through the frame, over an emulated board and the real
// description plug-ins.
#include "frame/MainFrame.h"

#include "common/Log.h"
#include "common/UserPrompts.h"
#include "device/KestrovaControllers.h"
#include "platform/UiThread.h"
#include "tracker/KestrovaModuleTracker.h"

#include "EmulatedBoard.h"
#include "EmulatedHidBackend.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

const char* kConfig = R"(<veltranelimited><kestrova><config version="2.0">
  <module serial="0A1B2C3D" displayname="Overhead">
    <items>
      <item displayname="Gear green" key="0A1B2C3D02000100" flags="0"><description><![CDATA[]]></description><actions/></item>
    </items>
  </module>
</config></kestrova></veltranelimited>)";

class NoPrompts : public common::IUserPrompts {
public:
    // Any prompt the frame raises is answered No.
    Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::No; }
};

// Polls `done` every 5 ms and gives up with false once `limit` has passed, so a failing wait ends
// the test instead of hanging it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class FrameIdentify : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folders.Data() / "Kestrova.xml") << kConfig;
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        mainFrame.Settings().SetInt("fsuipcdisabled", 1, "");
        // Logging is switched on so LogText can read the identify lines the frame writes.
        mainFrame.Settings().SetInt("loggingenabled", 1, "");
        mainFrame.ApplyLoggingSetting();
        // The emulated board's serial matches the configured module, which gives exactly one
        // tracker.
        board = frametest::OpenOverEmulatedBoard(mainFrame, u"0A1B2C3D");
        ASSERT_EQ(mainFrame.TrackerCount(), 1u);
    }

    bool Led1Lit() const { return board->LedOn(0, 0); }

    std::string LogText() const {
        return testsupport::ReadFile(folders.Data() / "Kestrova.log");
    }

    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    NoPrompts prompts;
    frame::CMainFrame mainFrame{ui, prompts, nullptr};
    std::shared_ptr<boardemu::BoardEmulator> board;
};

// Off then on while the frame's job thread is busy: the port ends identified
// and blinking, not marked identified but dark.
TEST_F(FrameIdentify, IdentifyOffThenOnStaysInStepWhileTheJobThreadIsBusy) {
    auto port = *mainFrame.Items().Find("0A1B2C3D02000100");
    port.bIdentify = true;
    mainFrame.AddIdentify(port);
    ASSERT_TRUE(WaitUntil([&] { return Led1Lit(); })) << "identify does not blink the LED";

    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    // This job holds the controller's queue until `go` is set, so the off and the on below are
    // both queued behind it and run back to back.
    mainFrame.RunOnController("0A1B2C3D", [&](device::CKestrovaController&) {
        std::unique_lock lock(mutex);
        // The 10-second bound frees the job thread should the test stop before setting `go`.
        released.wait_for(lock, 10s, [&] { return go; });
    });
    port.bIdentify = false;
    mainFrame.RemoveIdentify(port);
    port.bIdentify = true;
    mainFrame.AddIdentify(port);
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    // Returns once the queued off and on have run, so the LED checks below see their result.
    mainFrame.WaitForBackgroundWork();

    // The blink goes on: dark, then lit again within one blink cycle.
    ASSERT_TRUE(WaitUntil([&] { return !Led1Lit(); }));
    EXPECT_TRUE(WaitUntil([&] { return Led1Lit(); }, 3s)) << "identified but not blinking";

    // Both changes must reach the log, showing that each request ran rather than only the last.
    const std::string log = LogText();
    EXPECT_NE(log.find("Identify output Gear green set to off"), std::string::npos) << log;
    EXPECT_NE(log.find("Identify output Gear green set to on"), std::string::npos) << log;
}

}  // namespace
