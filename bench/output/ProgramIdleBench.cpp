// program_idle_bench: the processor time of the whole program, `kestrova
// --headless`, driving 4 boards served by `ksv-board` (256 LED ports each, every
// port on an FSUIPC offset of its own) at the default read interval, against
// `ksv-sim`. The program's utime + stime are read from /proc/PID/stat at the
// start and the end of 30 s of wall time; ksv-sim counts the exchanges it
// answered meanwhile.
// Run: program_idle_bench (one iteration of 30 s; --seconds=N changes the span).
#include "ControlEndpoint.h"
#include "TestSupport.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/UserPrompts.h"
#include "fsuipc/OffsetType.h"
#include "platform/Folders.h"
#include "tracker/ActionRecord.h"
#include "tracker/ConfigFile.h"
#include "tracker/TreeItemData.h"
#include "tracker/TreeKey.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

// 4 boards of 256 LEDs make 1024 ports, each on its own 4-byte offset from kFirstOffset, so the
// last is 0x4000 + 4 × 1023 = 0x4FFC.
constexpr int kBoards = 4;
constexpr int kLedsPerBoard = 256;
constexpr std::uint32_t kFirstOffset = 0x4000;
// The port type written into every port and passed to KeyClassForPortType for its key.
constexpr int kLedPortType = 4;
// Seconds of the measured span; main sets it from --seconds before any benchmark runs.
int gSeconds = 30;

std::string Tool(const std::string& name) { return (platform::ProgramFolder() / name).string(); }

// Answers Ok to any message box, so saving the configuration never waits for a user.
class NoPrompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::Ok; }
};

// Board 3 gives "1D1E0003".
std::string Serial(int board) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "1D1E%04d", board);
    return serial;
}

// Every LED of every board lit by an FSUIPC condition on an offset of its own.
bool WriteConfiguration(const std::filesystem::path& path) {
    // The settings file is written first, so the program starts with the default read interval.
    common::CSettings settings;  // the default read interval
    if (!common::SaveSettingsToFile(settings, path, nullptr)) return false;
    std::vector<tracker::TreeItemData> ports;
    // The offset advances across boards too: board b, LED l gets kFirstOffset + 4 × (256 × b + l −
    // 1), the formula the benchmark's lastOffset uses.
    std::uint32_t offset = kFirstOffset;
    for (int board = 0; board < kBoards; ++board) {
        for (int led = 1; led <= kLedsPerBoard; ++led) {
            tracker::TreeItemData port;
            port.enumTreeItemType = tracker::kItemPort;
            port.nType = kLedPortType;
            port.szModuleSerialNumber = Serial(board);
            port.szConfigKey =
                tracker::MakeTreeKey(port.szModuleSerialNumber, tracker::KeyClassForPortType(kLedPortType), led, 0);
            port.strItemDisplayName = "LED " + std::to_string(led);
            port.portProperties[tracker::kPropLedSegment] = led;
            tracker::ActionRecord action;
            action.nType = tracker::kActionFsuipcOutput;
            action.nDirection = tracker::kDirectionOutput;
            action.nOffset = static_cast<std::int32_t>(offset);
            action.nOffsetType = fsuipc::OffsetLongInt;
            action.strOffsetOperation = "valueon";
            action.nMin = 1;
            offset += 4;
            port.actions.push_back(action);
            port.bModified = true;
            ports.push_back(std::move(port));
        }
    }
    // SaveConfiguration takes pointers into `ports`, which is not resized afterwards, so they stay
    // valid.
    std::vector<tracker::TreeItemData*> items;
    for (auto& port : ports) items.push_back(&port);
    NoPrompts prompts;
    common::CLog log;
    return tracker::SaveConfiguration(path, items, prompts, log);
}

// utime + stime of a process, in seconds.
double CpuSeconds(pid_t pid) {
    // An unreadable file leaves `stat` empty, and the missing ')' then returns -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind finds the last ')', so a command name holding spaces or ')' cannot shift the fields;
    // end + 2 skips ") ", making the first field read field 3.
    const auto end = stat.rfind(')');  // the command name may hold spaces
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // The values are clock ticks; 250 ticks at 100 ticks a second gives 2.5 s.
    for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15 of stat(5)
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Returns -1 when the command fails or the reply has no "exchanges" word followed by a number.
double ServedExchanges() {
    std::string reply;
    std::string error;
    if (!simstandin::SendControlCommand("stats", &reply, &error)) return -1;
    std::istringstream in(reply);
    for (std::string word; in >> word;) {
        double count = 0;
        if (word == "exchanges" && in >> count) return count;
    }
    return -1;
}

// Whether `led` of the board `serial` is lit, as `ksv-board state --json` says.
bool LedLit(const std::string& serial, int led) {
    ChildProcess state({Tool("ksv-board"), "state", serial, "--json"});
    std::string json;
    while (auto line = state.ReadLine(5s)) json += *line;
    const auto start = json.find("\"lit_leds\":[");
    if (start == std::string::npos) return false;
    // 12 is the length of "\"lit_leds\":[", so the substring holds only the numbers: [3,256] gives
    // "3,256".
    std::istringstream list(json.substr(start + 12, json.find(']', start) - start - 12));
    for (std::string number; std::getline(list, number, ',');) {
        // An empty list yields an empty entry, skipped before stoi.
        if (!number.empty() && std::stoi(number) == led) return true;
    }
    return false;
}

// Needs an exact whole-line match; the deadline is checked between 1-second reads, so it can be
// overrun by up to a second.
bool WaitForLine(ChildProcess& process, const std::string& wanted, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        const auto line = process.ReadLine(1s);
        if (line && *line == wanted) return true;
    }
    return false;
}

// Order matters: configuration, ksv-sim, each board ready in turn, the program, then one LED
// proven to follow its offset, a settling pause, and only then the measured span.
void BM_IdleProgram4Boards(benchmark::State& state) {
    testsupport::IsolatedFolders folders;
    if (!WriteConfiguration(folders.Data() / "Kestrova.xml")) {
        state.SkipWithError("the configuration could not be written");
        return;
    }
    ChildProcess sim({Tool("ksv-sim"), "serve", "--exit-with-parent"});
    const auto serving = sim.ReadLine(10s);
    // rfind at position 0 is a prefix test.
    if (!serving || serving->rfind("ksv-sim: serving", 0) != 0) {
        state.SkipWithError("ksv-sim did not start");
        return;
    }
    std::vector<std::unique_ptr<ChildProcess>> boards;
    for (int board = 0; board < kBoards; ++board) {
        boards.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string> {Tool("ksv-board"), "serve", "4103:" + Serial(board)}));
        if (!WaitForLine(*boards.back(), "ready", 20s)) {
            state.SkipWithError("ksv-board did not get ready");
            return;
        }
    }
    ChildProcess program({Tool("kestrova"), "--headless"});
    // The program counts as having opened the boards only once it prints this exact line.
    if (!WaitForLine(program, "[2] Interfaces loaded.", 60s)) {
        state.SkipWithError("the program did not open the boards");
        return;
    }
    // The outputs really follow the offsets: the last LED of the last board.
    const std::string lastBoard = Serial(kBoards - 1);
    const std::uint32_t lastOffset = kFirstOffset + 4 * (kBoards * kLedsPerBoard - 1);
    char offsetText[16];
    // 0x4FFC for the default constants.
    std::snprintf(offsetText, sizeof offsetText, "0x%04X", lastOffset);
    std::string reply;
    std::string error;
    // The reply is not checked; the LED poll below shows whether the set took effect.
    simstandin::SendControlCommand(std::string("set ") + offsetText + " LongInt 1", &reply, &error);
    bool lit = false;
    // Up to 50 polls 200 ms apart, about 10 s.
    for (int attempt = 0; attempt < 50 && !lit; ++attempt) {
        std::this_thread::sleep_for(200ms);
        lit = LedLit(lastBoard, kLedsPerBoard);
    }
    if (!lit) {
        state.SkipWithError("the configured LED does not follow its offset");
        return;
    }
    std::this_thread::sleep_for(3s);  // start-up work is not idling

    double cpu = 0;
    double wall = 0;
    double exchanges = 0;
    for (auto _ : state) {
        const double cpuBefore = CpuSeconds(program.Pid());
        const double exchangesBefore = ServedExchanges();
        const auto before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(gSeconds));
        cpu += CpuSeconds(program.Pid()) - cpuBefore;
        exchanges += ServedExchanges() - exchangesBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    }
    // Both rates are guarded against a zero wall time.
    state.counters["cpu_percent_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["exchanges_per_second"] = wall > 0 ? exchanges / wall : 0;
    state.counters["ports"] = kBoards * kLedsPerBoard;
    program.Kill(SIGTERM);
}
BENCHMARK(BM_IdleProgram4Boards)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

// The first --seconds=N is removed from argv before Initialize, which would reject it as
// unrecognised; N below 1, or text atoi reads as 0, becomes 1.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            gSeconds = std::max(1, std::atoi(argv[i] + 10));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
