// ksv-sim: the simulator stand-in. `serve` runs the server; the other
// commands talk to the running server over its control socket.
#include "ControlEndpoint.h"
#include "SimConnectEndpoint.h"
#include "SimState.h"
#include "SimulatorServer.h"
#include "ValueType.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

using simstandin::Fault;

// Tests and scripts rely on these statuses: 2 for bad arguments, 1 for a failure reaching or using
// the server.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct CommandHelp {
    const char* name;
    const char* synopsis;
    const char* text;
};

// Entries are printed in this order by PrintUsage. Run picks a command by comparing names and
// treats fault as the case left over, so a new entry needs its own branch in Run.
const CommandHelp kCommands[] = {
    {"serve", "serve [--wideclient] [--exit-with-parent]",
     "Runs the simulator stand-in until interrupted. It serves FSUIPC batches as\n"
     "\"UIPCMAIN\" (as \"FS98MAIN\" with --wideclient) and the control commands, both\n"
     "over sockets in the runtime folder ($KESTROVA_RUNTIME_DIR), and SimConnect\n"
     "clients of the stand-in client library. It holds 65536\n"
     "bytes of offsets and records every write it receives. With --exit-with-parent\n"
     "it stops when the process that started it ends."},
    {"get", "get OFFSET TYPE",
     "Prints the value at OFFSET (hexadecimal, e.g. 0x0BC0) read as TYPE: one of\n"
     "Byte, Word, LongWord, ShortInt, SmallInt, LongInt, Float64 (any case)."},
    {"set", "set OFFSET TYPE VALUE", "Writes VALUE at OFFSET as TYPE (see get); whole numbers may be given in hex (0x...)."},
    {"log", "log",
     "Prints the writes received since the server started, one a line: offset,\n"
     "size, bytes in hex, and a decoding of key records (0x3200) and texts (0x3380)."},
    {"stats", "stats",
     "Prints what the server has served since it started, one count a line:\n"
     "\"exchanges N\" (FSUIPC batches answered, one for each Process of a client),\n"
     "\"reads N\" and \"writes N\" (the records in them)."},
    {"events", "events",
     "Prints the SimConnect events the server received, one a line as \"NAME DATA\"."},
    {"fault", "fault none|no-reply|bad-reply|unknown-id|wild-size|wild-destination",
     "Makes the server misbehave: no-reply takes batches without answering,\n"
     "bad-reply serves them but answers 0, unknown-id / wild-size / wild-destination\n"
     "hand back broken records; none restores normal service."},
};

// Exact, case-sensitive match; returns nullptr for anything not in kCommands.
const CommandHelp* FindCommand(const std::string& name) {
    for (const auto& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "Usage: ksv-sim COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const auto& command : kCommands) std::fprintf(out, "  ksv-sim %s\n", command.synopsis);
    std::fprintf(out, "\nksv-sim COMMAND --help describes one command.\n");
}

// Prints only the command's synopsis when one is given, otherwise the whole list; always returns
// kExitUsage.
int UsageError(const std::string& message, const CommandHelp* command) {
    std::fprintf(stderr, "ksv-sim: %s\n", message.c_str());
    if (command) {
        std::fprintf(stderr, "Usage: ksv-sim %s\n", command->synopsis);
    } else {
        PrintUsage(stderr);
    }
    return kExitUsage;
}

int Serve(bool wideClient, bool exitWithParent) {
    simstandin::SimState state;
    simstandin::ServerOptions options;
    options.wideClient = wideClient;
    options.exitWithParent = exitWithParent;
    return simstandin::ServeSimulator(state, options);
}

// The reply's first line is a status. After "ok", the rest is printed unchanged; otherwise the
// status is printed without any "error " prefix, so "error bad offset" prints "ksv-sim: bad
// offset".
int Control(const std::string& line) {
    std::string reply;
    std::string error;
    if (!simstandin::SendControlCommand(line, &reply, &error)) {
        std::fprintf(stderr, "ksv-sim: %s\n", error.c_str());
        return kExitFailed;
    }
    const std::size_t firstLineEnd = reply.find('\n');
    const std::string status = reply.substr(0, firstLineEnd);
    if (status != "ok") {
        std::fprintf(stderr, "ksv-sim: %s\n", status.rfind("error ", 0) == 0 ? status.c_str() + 6 : status.c_str());
        return kExitFailed;
    }
    // A reply with no newline prints nothing.
    if (firstLineEnd != std::string::npos) std::fputs(reply.c_str() + firstLineEnd + 1, stdout);
    return kExitOk;
}

// Checks the arguments of get and set before anything is sent.
bool CheckLocation(const std::vector<std::string>& args, std::string* error) {
    // Run's count check means args holds two entries for get and three for set. ParseLocation
    // supplies the type that ParseValue needs for set's value, and the 8-byte buffer fits Float64,
    // the widest type. The parsed bytes are thrown away; only the error matters here.
    std::uint32_t offset = 0;
    const simstandin::ValueType* type = nullptr;
    if (!simstandin::ParseLocation(args[0], args[1], &offset, &type, error)) return false;
    if (args.size() > 2) {
        std::uint8_t bytes[8];
        if (!simstandin::ParseValue(*type, args[2], bytes, error)) return false;
    }
    return true;
}

int Run(const std::string& name, const std::vector<std::string>& args) {
    const CommandHelp* command = FindCommand(name);
    if (!command) return UsageError("unknown command '" + name + "'", nullptr);
    // --help or -h anywhere wins before any other check, so "serve --nope --help" prints help and
    // exits 0.
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: ksv-sim %s\n\n%s\n", command->synopsis, command->text);
            return kExitOk;
        }
    }
    std::string error;
    if (name == "serve") {
        bool wideClient = false;
        bool exitWithParent = false;
        for (const auto& arg : args) {
            // For an unknown argument the reference lands on exitWithParent, but the condition
            // rejects the argument before it is set. A repeated flag finds flag already true, so
            // "serve --wideclient --wideclient" fails on the second one.
            bool& flag = arg == "--wideclient" ? wideClient : exitWithParent;
            if ((arg != "--wideclient" && arg != "--exit-with-parent") || flag) {
                return UsageError("unexpected argument '" + arg + "'", command);
            }
            flag = true;
        }
        return Serve(wideClient, exitWithParent);
    }
    if (name == "get" || name == "set") {
        // get takes OFFSET and TYPE, and set adds VALUE.
        const std::size_t wanted = name == "get" ? 2 : 3;
        if (args.size() != wanted) return UsageError(name + " takes " + std::to_string(wanted) + " arguments", command);
        if (!CheckLocation(args, &error)) return UsageError(error, command);
        std::string line = name;
        // Sends the arguments as typed, not the parsed values.
        for (const auto& arg : args) line += " " + arg;
        return Control(line);
    }
    if (name == "log" || name == "stats") {
        if (!args.empty()) return UsageError(name + " takes no arguments", command);
        return Control(name);
    }
    if (name == "events") {
        if (!args.empty()) return UsageError("events takes no arguments", command);
        // events goes to the SimConnect endpoint, not the control socket, and waits up to two
        // seconds for an answer.
        if (simstandin::PrintEvents(std::cout, std::chrono::seconds(2))) return kExitOk;
        std::fprintf(stderr, "ksv-sim: no server answers (is 'ksv-sim serve' running?)\n");
        return kExitFailed;
    }
    // fault
    Fault fault = Fault::None;
    // Only fault is left once the names above have been handled.
    if (args.size() != 1) return UsageError("fault takes one argument", command);
    if (!simstandin::ParseFault(args[0], &fault)) {
        return UsageError("unknown fault '" + args[0] + "' (one of " + simstandin::FaultNames() + ")", command);
    }
    return Control("fault " + args[0]);
}

}  // namespace

int main(int argc, char** argv) {
    // No command is a usage error, exit 2.
    if (argc < 2) return UsageError("no command given", nullptr);
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    // Everything after the command name becomes its arguments.
    return Run(name, std::vector<std::string>(argv + 2, argv + argc));
}
