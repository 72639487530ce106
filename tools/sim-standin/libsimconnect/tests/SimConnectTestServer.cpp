// Hosts the SimConnect endpoint for tests. Prints "READY" once it listens,
// then one line per record:
//   MAP <event id> <name>
//   EVENT <name> <data> <object id> <group id> <flags>
// and runs until its standard input closes.

#include "SimConnectEndpoint.h"

#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
    simstandin::SimConnectEndpoint endpoint([](const simstandin::EndpointRecord& record) {
        if (record.kind == simstandin::EndpointRecord::Kind::Map) {
            std::printf("MAP %u %s\n", record.eventId, record.name.c_str());
        } else {
            std::printf("EVENT %s %u %u %u\n", simstandin::FormatEvent({record.name, record.data}).c_str(),
                        record.objectId, record.groupId, record.flags);
        }
        std::fflush(stdout);
    });
    std::string error;
    if (!endpoint.Start(&error)) {
        std::fprintf(stderr, "simconnect-test-server: %s\n", error.c_str());
        return 1;
    }
    std::puts("READY");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    endpoint.Stop();
    return 0;
}
