#pragma once

#include "SimConnectEndpoint.h"

#include <functional>
#include <string>

namespace simstandin {

class SimState;

// What a simulator server serves besides its state.
struct ServerOptions {
    std::string programName = "ksv-sim";        // prefix of its messages
    bool wideClient = false;                    // serve as "FS98MAIN" instead of "UIPCMAIN"
    bool exitWithParent = false;                // stop when the starting process ends
    SimConnectEndpoint::Listener onSimConnect;  // every record the SimConnect endpoint takes
    std::function<void()> onServing;            // called once every endpoint listens
};

// Serves the FSUIPC endpoint, the control commands and the SimConnect endpoint
// over `state` until SIGINT or SIGTERM. The stand-in runs it over plain memory;
// a bridge gives `state` a store that reaches a real simulator. Returns the
// process exit code.
int ServeSimulator(SimState& state, const ServerOptions& options);

}  // namespace simstandin
