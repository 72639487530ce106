#pragma once

#include "platform/Folders.h"

#include "TestSupport.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <string>

namespace channels {

// The simulator stand-in of the tests: prints "MAP id NAME" and
// "EVENT NAME DATA OBJECT GROUP FLAGS" for everything it receives.
class TestSimulator {
public:
    TestSimulator() : mProcess({(platform::ProgramFolder() / "simconnect-test-server").string()}) {
        mReady = mProcess.ReadLine(std::chrono::seconds(5)) == std::optional<std::string>("READY");
    }
    ~TestSimulator() {
        mProcess.CloseInput();
        mProcess.Wait(std::chrono::seconds(5));
    }
    bool Ready() const { return mReady; }
    std::optional<std::string> NextLine() { return mProcess.ReadLine(std::chrono::seconds(5)); }
    void Kill() { mProcess.Kill(SIGKILL); }

private:
    testsupport::ChildProcess mProcess;
    bool mReady = false;
};

}  // namespace channels
