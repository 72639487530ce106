/*
 * A thin guard around SimConnectClient::SendEvent. The log line is written before the send, so it
 * appears even when the send fails. The status text carries only the event name; the error code
 * goes back to the caller.
 */
#include "channels/SimConnectSwitchAction.h"

#include "channels/SimConnectClient.h"
#include "common/Log.h"
#include "common/StatusSink.h"

namespace channels {

std::int32_t RunSimConnectSwitchAction(SimConnectClient* client, bool simConnectDisabled, std::uint32_t id,
                                       const std::string& name, const std::string& data, common::CLog& log,
                                       common::IStatusSink& status) {
    if (simConnectDisabled || client == nullptr) return SimConnectClient::kOk;
    log.Write(0, "moduletracker", "Sending event %s to SimConnect", name.c_str());
    const std::int32_t result = client->SendEvent(id, name, data);
    if (result != SimConnectClient::kOk) status.PostStatusText(common::kStatusError, "SimConnect event " + name + " failed");
    return result;
}

}  // namespace channels
