#include "SimulatorServer.h"

#include "ControlEndpoint.h"
#include "FsuipcEndpoint.h"
#include "ServerLoop.h"
#include "SimState.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace simstandin {

namespace {

ServerLoop* gLoop = nullptr;  // only for the signal handler

// Only asks the loop to stop; all teardown happens in ServeSimulator after Run returns.
void OnStopSignal(int) {
    if (gLoop) gLoop->Stop();
}

int Fail(const ServerOptions& options, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", options.programName.c_str(), error.c_str());
    return 1;
}

}  // namespace

int ServeSimulator(SimState& state, const ServerOptions& options) {
    // Tests start servers; one whose test crashed must not linger.
    if (options.exitWithParent && (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() == 1)) return 1;
    ServerLoop loop;
    std::string error;
    const std::string windowClass = options.wideClient ? "FS98MAIN" : "UIPCMAIN";
    auto fsuipc = FsuipcEndpoint::Create(state, windowClass, &error);
    if (!fsuipc) return Fail(options, error);
    auto control = ControlEndpoint::Create(state, &error);
    if (!control) return Fail(options, error);
    // The SimConnect endpoint serves its clients on a thread of its own.
    SimConnectEndpoint simConnect(options.onSimConnect);
    if (!simConnect.Start(&error)) return Fail(options, error);
    // The path is read before the endpoint is moved into the loop, because fsuipc is empty
    // afterwards.
    const std::string socketPath = fsuipc->SocketPath();
    loop.Add(std::move(fsuipc));
    loop.Add(std::move(control));

    // Handlers go in only once every endpoint exists, so a signal during setup gets the default
    // action.
    gLoop = &loop;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // Flushed at once so a parent reading stdout through a pipe sees the line before Run blocks.
    std::printf("%s: serving %s at %s\n", options.programName.c_str(), windowClass.c_str(), socketPath.c_str());
    std::fflush(stdout);
    if (options.onServing) options.onServing();
    const bool ran = loop.Run();
    // Cleared before the loop goes out of scope, so a late signal finds no loop to stop.
    gLoop = nullptr;
    simConnect.Stop();
    return ran ? 0 : 1;
}

}  // namespace simstandin
