#include "XvfbServer.h"

#include <signal.h>

#include <chrono>

namespace channels::testing {

XvfbServer::XvfbServer() {
    // -displayfd: Xvfb takes the first free display and writes its number once it accepts clients.
    // -terminate: it ends when its last client leaves, so a test that dies leaves no server behind
    // (every test keeps a connection open while it runs).
    mProcess = std::make_unique<testsupport::ChildProcess>(std::vector<std::string> {
        "/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-terminate", "-screen", "0", "640x480x24"});
    if (!mProcess->Started()) return;
    auto number = mProcess->ReadLine(std::chrono::seconds(30));
    if (!number || number->empty()) return;
    mDisplay = ":" + *number;
    mDisplayEnv = std::make_unique<testsupport::ScopedEnv>("DISPLAY", mDisplay);
}

XvfbServer::~XvfbServer() {
    mDisplayEnv.reset();
    Stop();
}

void XvfbServer::Stop() {
    // SIGTERM lets the server remove its lock file and socket.
    if (mProcess && mProcess->Started()) mProcess->Kill(SIGTERM);
    mProcess.reset();
}

}  // namespace channels::testing
