// simbridge: the only library of the product that links the simulator's
// client library. The program loads it at run time, so a machine without the
// client library simply runs without it. Each export "Our_" + name takes
// exactly the parameters of the client function of that name and forwards
// them unchanged, returning its result unchanged. No state of its own.

#include "SimConnectApi.h"

#define SIMBRIDGE_FORWARD(name, kind, params, args) \
    __attribute__((visibility("default"))) HRESULT Our_##name params { return name args; }

extern "C" {
SIMCONNECT_ENTRY_POINTS(SIMBRIDGE_FORWARD)
}
