/*
 * Runs the same bytes through the request decoder and the events-reply decoder; whenever one
 * accepts them, its result must stay within its name-length or record-count limit, or the run
 * traps.
 */
#include "SimConnectEndpoint.h"
#include "SimConnectWire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto request = simstandin::DecodeRequest(data, size)) {
        if (request->text.size() > simstandin::kMaxNameLength) __builtin_trap();
    }
    if (const auto events = simstandin::DecodeEventsReply(data, size)) {
        if (events->size() > simstandin::SimConnectEndpoint::kMaxRecords) __builtin_trap();
    }
    return 0;
}
