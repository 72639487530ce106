// A second process for the named-object tests. It does one thing with a named
// object, prints "ready" and then waits for its standard input to close.
//   object-holder mutex NAME            hold a named mutex
//   object-holder shm NAME SIZE TEXT    create a block and write TEXT at 0
//   object-holder wait-event NAME MS    wait on an event; exit 0 when signalled, 3 on time-out
//   object-holder set-event NAME        signal an existing event and exit
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/NamedSharedMemory.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

void WaitForInputToClose() {
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string what = argv[1];
    std::string name = argv[2];
    if (what == "mutex") {
        auto mutex = platform::NamedMutex::Create(name, true);
        if (!mutex) return 1;
        Ready();
        WaitForInputToClose();
        return 0;
    }
    if (what == "shm" && argc == 5) {
        auto block = platform::NamedSharedMemory::CreateOrOpen(name, std::strtoul(argv[3], nullptr, 10));
        if (!block || !block->Write(0, argv[4], std::strlen(argv[4]) + 1)) return 1;
        Ready();
        WaitForInputToClose();
        return 0;
    }
    if (what == "wait-event" && argc == 4) {
        auto event = platform::NamedEvent::Create(name, false, false);
        if (!event) return 1;
        Ready();
        return event->Wait(std::chrono::milliseconds(std::atoi(argv[3]))) ? 0 : 3;
    }
    if (what == "set-event") {
        auto event = platform::NamedEvent::OpenExisting(name);
        if (!event) return 1;
        event->Set();
        return 0;
    }
    return 2;
}
