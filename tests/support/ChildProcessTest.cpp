#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Running, as opposed to gone or a zombie left to whoever adopted it.
bool Runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return static_cast<bool>(stat >> pidText >> name >> state) && state != "Z" && state != "X";
}

TEST(ChildProcess, AZeroTimeOutStillTakesWhatWasWritten) {
    testsupport::ChildProcess echo({"/bin/echo", "ready"});
    ASSERT_TRUE(echo.Started());
    ASSERT_EQ(echo.Wait(5s), 0);
    EXPECT_EQ(echo.ReadLine(0ms), "ready");
    EXPECT_EQ(echo.ReadLine(0ms), std::nullopt);
}

TEST(ChildProcess, AMissingProgramIsNotStarted) {
    testsupport::ChildProcess missing({"/nonexistent/ksv-nothing"});
    EXPECT_FALSE(missing.Started());
    EXPECT_EQ(missing.ReadLine(0ms), std::nullopt);
}

// A test that dies without its destructors (an abort) must not leave its
// boards or simulator running for CTest to wait on.
TEST(ChildProcess, EndsWithATestThatDies) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(pipeFds[0]);
        auto* child = new testsupport::ChildProcess({"/bin/sleep", "60"});  // never destroyed
        const pid_t pid = child->Pid();
        (void)!::write(pipeFds[1], &pid, sizeof pid);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    pid_t child = -1;
    ASSERT_EQ(::read(pipeFds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(pipeFds[0]);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Runs(child) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Runs(child));
    if (Runs(child)) ::kill(child, SIGKILL);
}

}  // namespace
