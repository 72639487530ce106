// A refresh with 1 and 8 boards of product 4103: gui_thread_us is how long
// the request holds the calling (GUI) thread, reload_ms how long until the
// new module list is there. The first must stay small and flat however many
// boards there are; the boards' own waits belong to the second.
// Run: reload_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "BenchFrame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void BM_Refresh(benchmark::State& state) {
    const int boards = static_cast<int>(state.range(0));
    std::vector<std::string> serials;
    for (int b = 1; b <= boards; ++b) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "B%07d", b);
        serials.push_back(serial);
    }
    benchsupport::BenchFrame bench(serials, "");
    frame::CMainFrame& mainFrame = bench.Frame();
    mainFrame.OpenControllers();

    using Clock = std::chrono::steady_clock;
    double held = 0;
    double whole = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        mainFrame.RequestReload(true);
        const auto returned = Clock::now();
        mainFrame.WaitForReload();
        held += std::chrono::duration<double>(returned - started).count();
        whole += std::chrono::duration<double>(Clock::now() - started).count();
    }
    if (mainFrame.TrackerCount() != static_cast<std::size_t>(boards)) {
        state.SkipWithError("not every board was bound");
        return;
    }
    const double passes = static_cast<double>(state.iterations());
    state.counters["gui_thread_us"] = held * 1e6 / passes;
    state.counters["reload_ms"] = whole * 1e3 / passes;
}
BENCHMARK(BM_Refresh)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
