// Opening 1, 8 and 32 boards of product 4103 whose every port has a name, a
// description and two actions, all from one configuration file, then saving
// every port. The per-port counters must stay flat as the boards grow:
// per_port is the wall time of a whole pass (including each board's fixed
// waits while its switches start), cpu_per_port_us the work of the frame's
// job thread (which binds) and of the calling thread (which saves).
// Run: tracker_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "BenchFrame.h"

#include "tracker/SwitchKey.h"
#include "tracker/TreeKey.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr int kSwitches = 128;
constexpr int kLeds = 256;
constexpr int kPortsPerBoard = kSwitches + kLeds;

std::string Serial(int board) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "B%07d", board);
    return serial;
}

std::string Item(const std::string& key, int n) {
    const std::string number = std::to_string(n);
    return "<item displayname=\"Port " + number + "\" key=\"" + key + "\" flags=\"0\"><description><![CDATA[Port " +
           number + " of the panel]]></description><actions>"
           "<action type=\"7\" direction=\"1\"><data name=\"A\" offset=\"3008\" opp=\"inc\" offsettype=\"1\" data=\"1\" "
           "sleep=\"0\" min=\"-1\" max=\"-1\" bit=\"0\" calculate=\"\"/></action>"
           "<action type=\"8\" direction=\"0\"><data variable=\"V" + number +
           "\" opp=\"set\" value=\"1\" outputdata=\"\"/></action></actions></item>";
}

// One file naming every port of every board.
std::string Configuration(int boards) {
    std::string text = "<veltranelimited><kestrova><config version=\"2.0\">";
    for (int b = 1; b <= boards; ++b) {
        const std::string serial = Serial(b);
        text += "<module serial=\"" + serial + "\" displayname=\"Panel " + std::to_string(b) + "\"><items>";
        for (int s = 1; s <= kSwitches; ++s) {
            text += Item(tracker::MakeTreeKey(serial, 1, tracker::SwitchConfigKey(s), 0), s);
        }
        for (int l = 1; l <= kLeds; ++l) text += Item(tracker::MakeTreeKey(serial, 2, l, 0), kSwitches + l);
        text += "</items></module>";
    }
    return text + "</config></kestrova></veltranelimited>";
}

// CPU seconds of the calling thread: its own work, without the boards' waits.
double ThreadCpuSeconds() {
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_BindAndSaveBoards(benchmark::State& state) {
    const int boards = static_cast<int>(state.range(0));
    std::vector<std::string> serials;
    for (int b = 1; b <= boards; ++b) serials.push_back(Serial(b));
    benchsupport::BenchFrame bench(serials, Configuration(boards));
    frame::CMainFrame& mainFrame = bench.Frame();

    std::size_t ports = 0;
    double bindSeconds = 0;
    double saveSeconds = 0;
    double cpuSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // The previous pass's boards are closed outside the measurement: their
        // switch threads end on their own clock, not the binding's.
        state.PauseTiming();
        mainFrame.CleanupData();
        state.ResumeTiming();
        const auto started = Clock::now();
        const double cpuStarted = ThreadCpuSeconds();
        const double bindCpuStarted = mainFrame.BackgroundCpuSeconds();
        mainFrame.OpenControllers();
        const auto bound = Clock::now();
        cpuSeconds += mainFrame.BackgroundCpuSeconds() - bindCpuStarted;
        ports = 0;
        for (const auto& item : mainFrame.Items().Items()) {
            if (!item->IsPort()) continue;
            ++ports;
            mainFrame.Items().Update(item->szConfigKey, [](tracker::TreeItemData& data) { data.bModified = true; });
        }
        const auto marked = Clock::now();
        if (!mainFrame.SaveConfiguration()) {
            state.SkipWithError("saving failed");
            return;
        }
        cpuSeconds += ThreadCpuSeconds() - cpuStarted;
        bindSeconds += std::chrono::duration<double>(bound - started).count();
        saveSeconds += std::chrono::duration<double>(Clock::now() - marked).count();
    }
    if (ports != static_cast<std::size_t>(boards * kPortsPerBoard) || mainFrame.TrackerCount() != std::size_t(boards)) {
        state.SkipWithError("not every board or port was bound");
        return;
    }
    state.counters["ports"] = static_cast<double>(ports);
    state.counters["per_port"] = benchmark::Counter(static_cast<double>(ports) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double perPortPass = static_cast<double>(ports) * static_cast<double>(state.iterations());
    state.counters["bind_per_port_us"] = bindSeconds * 1e6 / perPortPass;
    state.counters["save_per_port_us"] = saveSeconds * 1e6 / perPortPass;
    state.counters["cpu_per_port_us"] = cpuSeconds * 1e6 / perPortPass;
}
BENCHMARK(BM_BindAndSaveBoards)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
