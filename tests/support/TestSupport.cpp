/*
 * Test helpers: a temporary folder removed with its contents, an environment variable set for a
 * scope and then restored, a pair of such folders exported through two variables, and
 * ChildProcess. ChildProcess starts a program with pipes on its standard input and output, reads
 * its output line by line within a time-out, and waits for or kills and reaps it. Its destructor
 * kills any child not yet reaped. BinDir finds the folder of built programs, and ReadFile returns
 * a whole file.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kestrova-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string's own writable buffer is passed.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    mPath = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    fs::remove_all(mPath, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : mName(std::move(name)) {
    // Remembering whether the variable existed lets the destructor unset it instead of leaving it
    // set to an empty value.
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

// These initializers call Path() on mRuntime and mData, so those folders must already be built,
// meaning they are declared before the two ScopedEnv members.
IsolatedFolders::IsolatedFolders()
    : mRuntimeEnv("KESTROVA_RUNTIME_DIR", mRuntime.Path().string()),
      mDataEnv("KESTROVA_DATA_DIR", mData.Path().string()) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int out[2];
    int in[2];
    // O_CLOEXEC keeps these ends out of any exec'd program; the dup2 copies in the child do not
    // carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The check happens before fork because after fork a failed exec can only _exit(127), and
    // Started() would not notice it.
    if (args[0] == nullptr || ::access(args[0], X_OK) != 0) {  // nothing to start, as posix_spawn said
        for (int fd : {out[0], out[1], in[0], in[1]}) ::close(fd);
        return;
    }
    const pid_t parent = ::getpid();
    // fork rather than posix_spawn: the child asks to be killed when the test
    // dies, so a test that aborts leaves no board or simulator running (and
    // no CTest waiting on their output). Only async-signal-safe calls follow.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the test died before the line above
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(in[0], STDIN_FILENO);
        ::execve(args[0], args.data(), environ);
        ::_exit(127);
    }
    // When fork fails, mPid stays unset, but the pipe ends are still kept and later closed by the
    // destructor.
    if (pid > 0) mPid = pid;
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
        // Lines already buffered are handed out before anything new is read.
        if (auto nl = mBuffer.find('\n'); nl != std::string::npos) {
            std::string line = mBuffer.substr(0, nl);
            mBuffer.erase(0, nl + 1);
            return line;
        }
        if (mOut < 0) return std::nullopt;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A time-out of zero still takes what the child has written already.
        pollfd pfd {mOut, POLLIN, 0};
        // A timeout or an interrupted poll retries until the deadline has passed.
        if (::poll(&pfd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
            if (left.count() <= 0) return std::nullopt;
            continue;
        }
        char buf[4096];
        ssize_t n = ::read(mOut, buf, sizeof buf);
        // End of file or a read error ends the read, and any partial line without a newline stays
        // buffered.
        if (n <= 0) return std::nullopt;
        mBuffer.append(buf, static_cast<std::size_t>(n));
    }
}

int ChildProcess::Kill(int signal) {
    // Once the child is reaped, the stored status is returned and no signal is sent to a pid that
    // may have been reused.
    if (mPid <= 0 || mReaped) return mStatus;
    ::kill(mPid, signal);
    ::waitpid(mPid, &mStatus, 0);
    mReaped = true;
    return mStatus;
}

// Polls waitpid every 5 ms. It returns the exit code only for a normal exit, and -1 after a
// signal, on time-out, or when nothing was started.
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

// KESTROVA_BIN_DIR takes precedence. Otherwise the path is "bin" beside the folder holding the
// executable, so /b/tests/x gives /b/bin.
fs::path BinDir() {
    if (const char* dir = std::getenv("KESTROVA_BIN_DIR")) return dir;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "bin";
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testsupport
