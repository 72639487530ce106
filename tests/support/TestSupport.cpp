#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kestrova-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    mPath = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(mPath, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : mName(std::move(name)) {
    if (const char* old = std::getenv(mName.c_str())) mOld = old;
    ::setenv(mName.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (mOld) {
        ::setenv(mName.c_str(), mOld->c_str(), 1);
    } else {
        ::unsetenv(mName.c_str());
    }
}

IsolatedFolders::IsolatedFolders()
    : mRuntimeEnv("KESTROVA_RUNTIME_DIR", mRuntime.Path().string()),
      mDataEnv("KESTROVA_DATA_DIR", mData.Path().string()) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) mPid = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    mOut = out[0];
    mIn = in[1];
}

ChildProcess::~ChildProcess() {
    if (mPid > 0 && !mReaped) Kill(SIGKILL);
    if (mOut >= 0) ::close(mOut);
    CloseInput();
}

void ChildProcess::CloseInput() {
    if (mIn >= 0) ::close(mIn);
    mIn = -1;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto nl = mBuffer.find('\n'); nl != std::string::npos) {
            std::string line = mBuffer.substr(0, nl);
            mBuffer.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || mOut < 0) return std::nullopt;
        pollfd pfd {mOut, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(mOut, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        mBuffer.append(buf, static_cast<std::size_t>(n));
    }
}

int ChildProcess::Kill(int signal) {
    if (mPid <= 0 || mReaped) return mStatus;
    ::kill(mPid, signal);
    ::waitpid(mPid, &mStatus, 0);
    mReaped = true;
    return mStatus;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (mPid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!mReaped) {
        pid_t r = ::waitpid(mPid, &mStatus, WNOHANG);
        if (r == mPid) {
            mReaped = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
}

fs::path BinDir() {
    if (const char* dir = std::getenv("KESTROVA_BIN_DIR")) return dir;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "bin";
}

}  // namespace testsupport
