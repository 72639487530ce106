// The kestrova program as a user starts it.
#include "app/KestrovaApp.h"

#include "TestSupport.h"

#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

// Path of the program built beside the tests.
std::string Kestrova() { return (testsupport::BinDir() / "kestrova").string(); }

// Removes an environment variable for the life of the object.
class ScopedUnset {
public:
    // Keeps the old value, if there was one, so the destructor can restore it. A variable that was
    // not set stays unset afterwards.
    explicit ScopedUnset(const char* name) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        ::unsetenv(name);
    }
    ~ScopedUnset() {
        if (mOld) ::setenv(mName, mOld->c_str(), 1);
    }
    // Copying is deleted, so the value is restored exactly once.
    ScopedUnset(const ScopedUnset&) = delete;
    ScopedUnset& operator=(const ScopedUnset&) = delete;

private:
    // Kept as a pointer, so the name passed in must outlive the object; the callers pass string
    // literals.
    const char* mName;
    std::optional<std::string> mOld;
};

// Polls every 20 ms until the program's instance mutex exists or the timeout passes.
bool WaitForInstance(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (platform::NamedMutex::Exists(app::CKestrovaApp::kInstanceMutex)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class ProgramTest : public ::testing::Test {
protected:
    testsupport::IsolatedFolders folders;
    testsupport::TempDir profile;
    // Declared after profile, which it uses, so the folder exists first. Settings the program
    // writes land in that folder, as the first test checks.
    testsupport::ScopedEnv profileEnv {"XDG_CONFIG_HOME", profile.Path().string()};
};

TEST_F(ProgramTest, WindowedProgramIsTheOnlyInstanceAndEndsOnSigterm) {
    ChildProcess program({Kestrova()});  // QT_QPA_PLATFORM=offscreen from the test's environment
    ASSERT_TRUE(WaitForInstance(20s));

    // The second run must exit with 0, within 5 s, and leave the first run's mutex in place.
    const auto started = std::chrono::steady_clock::now();
    ChildProcess second({Kestrova()});
    EXPECT_EQ(second.Wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the second instance must end at once";
    EXPECT_TRUE(platform::NamedMutex::Exists(app::CKestrovaApp::kInstanceMutex));

    // WIFEXITED fails the test if the program died from the signal instead of handling it and
    // exiting.
    int status = program.Kill(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(platform::NamedMutex::Exists(app::CKestrovaApp::kInstanceMutex));
    // The window kept its placement for next time.
    EXPECT_TRUE(std::filesystem::exists(profile / "Veltrane Limited/Kestrova KPM.conf"));
}

TEST_F(ProgramTest, WithoutADisplayItRunsHeadless) {
    // With all three unset, the program has no display to use. It runs headless and reports
    // readiness on its first output line.
    ScopedUnset display("DISPLAY");
    ScopedUnset wayland("WAYLAND_DISPLAY");
    ScopedUnset platform("QT_QPA_PLATFORM");
    ChildProcess program({Kestrova()});
    auto line = program.ReadLine(20s);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, "[2] Ready");
    int status = program.Kill(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProgramTest, HeadlessAcceptsAnswerNoAndHelpDescribesIt) {
    {
        ChildProcess help({Kestrova(), "--help"});
        bool described = false;
        // Reads the whole help text; any line that names the option counts.
        while (auto line = help.ReadLine(10s)) {
            if (line->find("--answer-no") != std::string::npos) described = true;
        }
        EXPECT_EQ(help.Wait(10s), 0);
        EXPECT_TRUE(described);
    }
    ChildProcess program({Kestrova(), "--headless", "--answer-no"});
    auto line = program.ReadLine(20s);
    ASSERT_TRUE(line.has_value()) << "the option was refused";
    EXPECT_EQ(*line, "[2] Ready");
    int status = program.Kill(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
