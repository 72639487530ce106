// Latencies of ksv-fgbridge over the scripted FlightGear property server:
//  - BM_WriteToPropertySet: an FSUIPC write of the gear lever (what a switch
//    press sends) until the property server holds the new value;
//  - BM_PropertyChangeToOffset: the simulator changing the taxi light until
//    an FSUIPC read of the lights word shows it (what the output worker reads
//    once per output interval before it lights the LED);
//  - BM_PropsRoundTrip, the baseline: one get answered by the same server.
// Each reports p50_ms and p99_ms of its iterations.
// Run: fgbridge_bench --benchmark_repetitions=5
#include "PropsConnection.h"
#include "ScriptedPropsServer.h"
#include "TestSupport.h"
#include "fsuipc/FSUIPC.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The scripted server, the bridge over it and an FSUIPC link to the bridge,
// shared by the benchmarks of one run.
struct Road {
    testsupport::IsolatedFolders folders;
    fgbridge::test::ScriptedPropsServer server;
    std::unique_ptr<testsupport::ChildProcess> bridge;
    fsuipc::CFSUIPC link;
    bool ready = false;

    Road() {
        server.Set("/controls/gear/gear-down", "false");
        server.Set("/controls/lighting/taxi-light", "false");
        if (!server.Start()) return;
        bridge = std::make_unique<testsupport::ChildProcess>(std::vector<std::string> {
            (testsupport::BinDir() / "ksv-fgbridge").string(), "--port", std::to_string(server.Port()),
            "--exit-with-parent"});
        while (auto line = bridge->ReadLine(10s)) {
            if (line->find(" events mapped") != std::string::npos) {
                ready = link.Open();
                break;
            }
        }
    }
};

Road& TheRoad() {
    static Road road;
    return road;
}

void Report(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

void BM_WriteToPropertySet(benchmark::State& state) {
    Road& road = TheRoad();
    if (!road.ready) {
        state.SkipWithError("ksv-fgbridge did not start");
        return;
    }
    std::mutex lock;
    std::condition_variable arrived;
    Clock::time_point setAt;
    std::string setValue;
    road.server.SetOnSet([&](const std::string& path, const std::string& value) {
        if (path != "/controls/gear/gear-down") return;
        std::lock_guard guard(lock);
        setAt = Clock::now();
        setValue = value;
        arrived.notify_all();
    });
    std::vector<double> samples;
    std::int32_t lever = 0;
    for (auto _ : state) {
        lever = lever ? 0 : 16383;
        const std::string wanted = lever ? "1" : "0";
        const auto start = Clock::now();
        if (road.link.WriteAndProcess(0x0BE8, 4, &lever) != fsuipc::FSUIPC_ERR_OK) {
            state.SkipWithError(road.link.ResultText());
            break;
        }
        std::unique_lock guard(lock);
        if (!arrived.wait_for(guard, 2s, [&] { return setValue == wanted; })) {
            state.SkipWithError("the set did not arrive");
            break;
        }
        const double ms = Ms(setAt - start);
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    road.server.SetOnSet({});
    Report(state, samples);
}
BENCHMARK(BM_WriteToPropertySet)->UseManualTime()->Iterations(500);

void BM_PropertyChangeToOffset(benchmark::State& state) {
    Road& road = TheRoad();
    if (!road.ready) {
        state.SkipWithError("ksv-fgbridge did not start");
        return;
    }
    std::vector<double> samples;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        const auto start = Clock::now();
        road.server.Set("/controls/lighting/taxi-light", on ? "true" : "false");
        std::uint16_t lights = 0;
        for (;;) {
            if (road.link.ReadAndProcess(0x0D0C, 2, &lights) != fsuipc::FSUIPC_ERR_OK) {
                state.SkipWithError(road.link.ResultText());
                return;
            }
            if (((lights >> 3) & 1) == (on ? 1 : 0)) break;
            if (Clock::now() - start > 2s) {
                state.SkipWithError("the offset did not follow");
                return;
            }
        }
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    Report(state, samples);
}
BENCHMARK(BM_PropertyChangeToOffset)->UseManualTime()->Iterations(500);

void BM_PropsRoundTrip(benchmark::State& state) {
    Road& road = TheRoad();
    fgbridge::PropsConnection connection;
    std::string error;
    if (!road.ready || !connection.Connect("127.0.0.1", road.server.Port(), 2s, &error) ||
        !connection.Send("data\r\n", &error)) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<double> samples;
    std::string line;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!connection.Send("get /controls/gear/gear-down\r\n", &error) ||
            !connection.ReadLine(&line, Clock::now() + 2s, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    Report(state, samples);
}
BENCHMARK(BM_PropsRoundTrip)->UseManualTime()->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
