// The entry points the simulator stand-in does not serve: they exist so that
// a caller can bind all of them, and answer "not implemented".

#include "SimConnectApi.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

#define SIMCONNECT_DEFINE_CONNECTION(name, params)
#define SIMCONNECT_DEFINE_NOTIMPL(name, params) \
    HRESULT name params { return SIMCONNECT_E_NOTIMPL; }
#define SIMCONNECT_DEFINE_ENTRY_POINT(name, kind, params, args) SIMCONNECT_DEFINE_##kind(name, params)

extern "C" {
SIMCONNECT_ENTRY_POINTS(SIMCONNECT_DEFINE_ENTRY_POINT)
}
