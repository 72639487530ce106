#pragma once

#include <cstdint>
#include <string>

namespace common {
class CLog;
class IStatusSink;
}  // namespace common

namespace channels {

class SimConnectClient;

// A "Flight Simulator" switch action (type 18) as the switch dispatch runs
// it: nothing when SimConnect is disabled by the setting "simconnectdisabled"
// or there is no client; otherwise the event is logged and sent, and a failed
// send is reported on the status line. The dispatch goes on either way.
// Returns the send's result (0 when nothing was sent).
std::int32_t RunSimConnectSwitchAction(SimConnectClient* client, bool simConnectDisabled, std::uint32_t id,
                                       const std::string& name, const std::string& data, common::CLog& log,
                                       common::IStatusSink& status);

}  // namespace channels
