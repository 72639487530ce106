// ksv-fgbridge: serves the same FSUIPC and SimConnect endpoints as ksv-sim,
// backed by a running FlightGear through its property server.
#include "FlightGearStore.h"
#include "MappingTable.h"
#include "SimState.h"
#include "SimulatorServer.h"

#include "platform/Folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: ksv-fgbridge [--host HOST] [--port PORT] [--table FILE] [--interval MS]\n"
    "                    [--wideclient] [--exit-with-parent]\n"
    "\n"
    "Serves FSUIPC batches as \"UIPCMAIN\" (\"FS98MAIN\" with --wideclient), the\n"
    "ksv-sim control commands and SimConnect clients, like ksv-sim serve, with the\n"
    "offsets and events of the mapping table taken to a running FlightGear over its\n"
    "property server (fgfs --props=PORT). Offsets outside the table are plain memory.\n"
    "\n"
    "  --host HOST     FlightGear's host ($KESTROVA_FG_HOST, default 127.0.0.1)\n"
    "  --port PORT     its property port ($KESTROVA_FG_PORT, default 5401)\n"
    "  --table FILE    the mapping table (default fg-mapping.tsv beside the program)\n"
    "  --interval MS   pause between two polling rounds (default 5)\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "ksv-fgbridge: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Accepts only a whole decimal number from 1 to 65535: "0", "70000" and "80x" all fail.
bool ParsePort(const std::string& text, std::uint16_t* port) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 65535) return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    fgbridge::BridgeSettings settings;
    simstandin::ServerOptions options;
    options.programName = "ksv-fgbridge";
    std::filesystem::path tablePath = platform::ProgramFolder() / "fg-mapping.tsv";
    // The environment is read first, so --host and --port on the command line override it.
    if (const char* host = std::getenv("KESTROVA_FG_HOST"); host && *host) settings.host = host;
    if (const char* port = std::getenv("KESTROVA_FG_PORT"); port && *port && !ParsePort(port, &settings.port)) {
        return UsageError(std::string("KESTROVA_FG_PORT is not a port: ") + port);
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but comes last falls through to the unexpected-argument
        // error.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--wideclient") {
            options.wideClient = true;
        } else if (arg == "--exit-with-parent") {
            options.exitWithParent = true;
        } else if (arg == "--host" && hasValue) {
            settings.host = args[++i];
        } else if (arg == "--port" && hasValue) {
            if (!ParsePort(args[++i], &settings.port)) return UsageError("bad port '" + args[i] + "'");
        } else if (arg == "--table" && hasValue) {
            tablePath = args[++i];
        } else if (arg == "--interval" && hasValue) {
            char* end = nullptr;
            const long ms = std::strtol(args[++i].c_str(), &end, 10);
            // A whole number of milliseconds from 0 to 60000, with no trailing characters.
            if (*end != '\0' || ms < 0 || ms > 60000) return UsageError("bad interval '" + args[i] + "'");
            settings.interval = std::chrono::milliseconds(ms);
        } else {
            return UsageError("unexpected argument '" + arg + "'");
        }
    }

    fgbridge::MappingTable table;
    std::string error;
    // A bad table ends the program with status 1 before ServeSimulator is called.
    if (!fgbridge::LoadMappingTable(tablePath, &table, &error)) {
        std::fprintf(stderr, "ksv-fgbridge: %s\n", error.c_str());
        return 1;
    }
    // Summarises the table's row counts on stdout, flushing so a reader of the pipe sees the line
    // at once.
    std::printf("ksv-fgbridge: mapping table %s: %zu offsets, %zu events\n", tablePath.c_str(), table.offsets.size(),
                table.events.size());
    std::fflush(stdout);

    std::mutex outputLock;
    // The store receives the table and settings; its log lines go through this callback, where the
    // lock keeps lines written through it from interleaving.
    fgbridge::FlightGearStore store(std::move(table), settings, [&outputLock](const std::string& line) {
        std::lock_guard lock(outputLock);
        std::printf("ksv-fgbridge: %s\n", line.c_str());
        std::fflush(stdout);
    });
    simstandin::SimState state;
    state.SetStore(&store);
    // Only Transmit records are forwarded to the store, with the event name and its data; other
    // SimConnect records are ignored here.
    options.onSimConnect = [&store](const simstandin::EndpointRecord& record) {
        if (record.kind == simstandin::EndpointRecord::Kind::Transmit) store.OnEvent(record.name, record.data);
    };
    // The store starts its work only once the endpoints are serving.
    options.onServing = [&store] { store.Start(); };
    // ServeSimulator's return value becomes the exit code, after the store has been stopped.
    const int code = simstandin::ServeSimulator(state, options);
    store.Stop();
    return code;
}
