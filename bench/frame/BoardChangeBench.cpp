// A big cockpit through the real programs: kestrova --headless with 32 boards
// served by ksv-board and ksv-sim as the simulator.
//
// BM_PullOneOf32: one board is pulled; for 15 s a switch of another board is
// pressed again and again, each time until its action arrives at ksv-sim.
// worst_press_ms is the longest a press waited, median_press_ms the usual
// wait (the road through the tools and ksv-sim, with no reload in the way).
// The board is plugged back between passes.
//
// BM_Sigterm32/<case>: SIGTERM to a program holding 32 boards, while (0) it
// idles, (1) an action pauses sleep="2147483647", (2) ksv-sim has stopped
// answering; the time until the program has ended.
//
// Run: board_change_bench --benchmark_counters_tabular=true
#include "KsvSimProcess.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBoards = 32;
constexpr std::uint32_t kCounter = 0x0BE0;  // switch 1 of the second board counts here
constexpr std::uint32_t kPaused = 0x0BE1;   // switch 1 of the first board pauses here

std::string Bin(const std::string& name) { return (testsupport::BinDir() / name).string(); }

std::string Serial(int board) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "B%07d", board);
    return serial;
}

std::string Run(const std::vector<std::string>& argv) {
    testsupport::ChildProcess tool(argv);
    std::string out;
    while (auto line = tool.ReadLine(10s)) out += *line;
    tool.Wait(10s);
    return out;
}

std::string OffsetAction(const char* operation, std::uint32_t offset, int sleep) {
    return "<action type=\"7\" direction=\"1\"><data name=\"Bench\" offset=\"" + std::to_string(offset) +
           "\" opp=\"" + operation + "\" offsettype=\"1\" data=\"1\" sleep=\"" + std::to_string(sleep) +
           "\" min=\"-1\" max=\"-1\" bit=\"0\" calculate=\"\"/></action>";
}

// Switch 1 of a board (its tree key) with one action.
std::string SwitchOne(const std::string& serial, const std::string& action) {
    return "<module serial=\"" + serial + "\" displayname=\"Panel\"><items><item displayname=\"One\" key=\"" + serial +
           "01000000\" flags=\"0\"><description><![CDATA[]]></description><actions>" + action +
           "</actions></item></items></module>";
}

// The programs of one cockpit in folders of their own.
class Cockpit {
public:
    Cockpit() {
        sim = fsuipc::test::StartKsvSim(testsupport::BinDir());
        std::vector<std::string> argv {Bin("ksv-board"), "serve"};
        for (int b = 1; b <= kBoards; ++b) argv.push_back("4103:" + Serial(b));
        boards = std::make_unique<testsupport::ChildProcess>(argv);
        for (std::optional<std::string> line; (line = boards->ReadLine(10s)) && *line != "ready";) {
        }
        std::ofstream(folders.Data() / "Kestrova.xml")
            << "<veltranelimited><kestrova><config version=\"2.0\">"
            << SwitchOne(Serial(1), OffsetAction("setvaluezero", kPaused, 2147483647))
            << SwitchOne(Serial(2), OffsetAction("inc", kCounter, 0)) << "</config></kestrova></veltranelimited>";
        Set(kCounter, "0");
        Set(kPaused, "0");
    }

    bool StartProgram() {
        program = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string> {Bin("kestrova"), "--headless", "--data-dir", folders.Data().string()});
        return WaitForLine("[2] Interfaces loaded.", 60s);
    }

    bool WaitForLine(const std::string& wanted, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            auto line = program->ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!line) return false;
            if (*line == wanted) return true;
        }
        return false;
    }
    // Reads the status lines ready now, so the program never waits on a full pipe.
    void Drain() {
        while (program->ReadLine(1ms)) {
        }
    }

    std::string Get(std::uint32_t offset) { return Run({Bin("ksv-sim"), "get", Hex(offset), "Byte"}); }
    void Set(std::uint32_t offset, const std::string& value) { Run({Bin("ksv-sim"), "set", Hex(offset), "Byte", value}); }
    static std::string Hex(std::uint32_t offset) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04X", offset);
        return text;
    }
    void Board(const std::string& verb, const std::string& serial) { Run({Bin("ksv-board"), verb, serial}); }
    void Switch(const std::string& verb, const std::string& serial, int number) {
        Run({Bin("ksv-board"), verb, serial, std::to_string(number)});
    }

    testsupport::IsolatedFolders folders;
    std::unique_ptr<testsupport::ChildProcess> sim;
    std::unique_ptr<testsupport::ChildProcess> boards;
    std::unique_ptr<testsupport::ChildProcess> program;  // ends first
};

void BM_PullOneOf32(benchmark::State& state) {
    Cockpit cockpit;
    if (!cockpit.sim || !cockpit.StartProgram()) {
        state.SkipWithError("the cockpit did not start");
        return;
    }
    // The first outputs of 32 boards are written just after start-up: they are not the reload's.
    std::this_thread::sleep_for(3s);
    cockpit.Drain();
    double worst = 0;
    std::vector<double> waits;
    for (auto _ : state) {
        const auto pulled = Clock::now();
        cockpit.Board("unplug", Serial(1));
        // Presses on another board for 15 s, well past the reload. A press
        // that has not landed within a second is released and made again (a
        // press while its board is being rebound can be lost): the wait
        // counts from the first attempt.
        while (Clock::now() - pulled < 15s) {
            const std::string before = cockpit.Get(kCounter);
            const auto firstAttempt = Clock::now();
            bool landed = false;
            while (!landed && Clock::now() - firstAttempt < 30s) {
                const auto pressed = Clock::now();
                cockpit.Switch("press", Serial(2), 1);
                while (!(landed = cockpit.Get(kCounter) != before) && Clock::now() - pressed < 1s) {
                }
                cockpit.Switch("release", Serial(2), 1);
            }
            const double waited = std::chrono::duration<double>(Clock::now() - firstAttempt).count();
            worst = std::max(worst, waited);
            waits.push_back(waited);
            cockpit.Drain();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - pulled).count());
        state.PauseTiming();
        cockpit.Board("plug", Serial(1));
        std::this_thread::sleep_for(5s);
        cockpit.Drain();
        state.ResumeTiming();
    }
    state.counters["worst_press_ms"] = worst * 1e3;
    if (!waits.empty()) {
        std::nth_element(waits.begin(), waits.begin() + static_cast<std::ptrdiff_t>(waits.size() / 2), waits.end());
        state.counters["median_press_ms"] = waits[waits.size() / 2] * 1e3;
    }
}
BENCHMARK(BM_PullOneOf32)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Sigterm32(benchmark::State& state) {
    const int busy = static_cast<int>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        Cockpit cockpit;
        if (!cockpit.sim || !cockpit.StartProgram()) {
            state.SkipWithError("the cockpit did not start");
            return;
        }
        if (busy == 1) {
            cockpit.Switch("press", Serial(1), 1);
            const auto deadline = Clock::now() + 10s;
            while (cockpit.Get(kPaused) != "1" && Clock::now() < deadline) {
            }
        } else if (busy == 2) {
            Run({Bin("ksv-sim"), "fault", "no-reply"});
            cockpit.Switch("press", Serial(2), 1);
        }
        const auto sent = Clock::now();
        ::kill(cockpit.program->Pid(), SIGTERM);
        if (cockpit.program->Wait(120s) != 0) state.SkipWithError("the program did not end by itself");
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["sigterm_ms"] = total * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Sigterm32)->Arg(0)->Arg(1)->Arg(2)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
