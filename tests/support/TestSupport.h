#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// Points KESTROVA_RUNTIME_DIR and KESTROVA_DATA_DIR at fresh folders, so a
// test sees no other test's named objects, sockets or files.
class IsolatedFolders {
public:
    IsolatedFolders();
    const std::filesystem::path& Runtime() const { return mRuntime.Path(); }
    const std::filesystem::path& Data() const { return mData.Path(); }

private:
    TempDir mRuntime;
    TempDir mData;
    ScopedEnv mRuntimeEnv;
    ScopedEnv mDataEnv;
};

// A child process with its standard output readable line by line.
class ChildProcess {
public:
    // Starts `argv[0]` with the arguments; the environment is inherited.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }
    // The next line of output (without the line feed), or nothing on time-out or end.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Sends a signal and waits for the child; returns the wait status.
    int Kill(int signal);
    // Waits for the child to end; the exit status, or -1 on time-out / signal.
    int Wait(std::chrono::milliseconds timeout);
    // Closes the child's standard input.
    void CloseInput();

private:
    pid_t mPid = -1;
    int mOut = -1;
    int mIn = -1;
    std::string mBuffer;
    bool mReaped = false;
    int mStatus = 0;
};

// The folder of the built program and libraries (set by CTest), or the
// test program's own folder's sibling "bin".
std::filesystem::path BinDir();

// The whole file as it is on disk; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testsupport
