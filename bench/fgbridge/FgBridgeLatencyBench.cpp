// Latencies of ksv-fgbridge over a FlightGear property server:
//  - BM_WriteToPropertySet: an FSUIPC write of the gear lever (what a switch
//    press sends) until the property server holds the new value;
//  - BM_PropertyChangeToOffset: the simulator changing the taxi light until
//    an FSUIPC read of the lights word shows it (what the output worker reads
//    once per output interval before it lights the LED);
//  - BM_PropsRoundTrip, the baseline: one get answered by the same server.
// Each reports p50_ms and p99_ms of its iterations.
//
// By default the server is the tests' scripted one, and the set is timed as it
// arrives there (500 iterations each). With KESTROVA_FG_PORT set the server is
// the FlightGear listening on that port (KESTROVA_FG_HOST, default 127.0.0.1),
// started with --props=PORT and the default Cessna: FlightGear cannot tell when
// a set arrived, so a second connection asks for the property until it shows
// the value, and the figures carry up to one simulator frame of that asking
// (BM_PropsRoundTrip measures a frame; fps is FlightGear's /sim/frame-rate).
// KESTROVA_FG_BENCH_ITERATIONS (default 20) sets the iterations there.
// Run: fgbridge_bench --benchmark_repetitions=5
//      KESTROVA_FG_PORT=5401 fgbridge_bench
#include "MappingTable.h"
#include "PropsConnection.h"
#include "ScriptedPropsServer.h"
#include "TestSupport.h"
#include "fsuipc/FSUIPC.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kTaxiLight = "/controls/lighting/taxi-light";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The FlightGear the bench measures against; none without KESTROVA_FG_PORT.
struct RealSimulator {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
};

std::optional<RealSimulator> RealSimulatorFromEnvironment() {
    const std::string port = Env("KESTROVA_FG_PORT");
    if (port.empty()) return std::nullopt;
    RealSimulator simulator;
    simulator.port = static_cast<std::uint16_t>(std::atoi(port.c_str()));
    if (const std::string host = Env("KESTROVA_FG_HOST"); !host.empty()) simulator.host = host;
    return simulator;
}

// One connection in data mode that only asks: each get is answered with the
// bare value (an empty line for a property FlightGear lacks).
class Asker {
public:
    bool Open(const std::string& host, std::uint16_t port) {
        std::string error;
        return mConnection.Connect(host, port, 5s, &error) && mConnection.Send("data\r\n", &error);
    }
    std::optional<std::string> Get(const std::string& path, std::chrono::milliseconds timeout = 20s) {
        std::string error;
        std::string line;
        if (!mConnection.Send("get " + path + "\r\n", &error) ||
            !mConnection.ReadLine(&line, Clock::now() + timeout, &error)) {
            return std::nullopt;
        }
        return line;
    }

private:
    fgbridge::PropsConnection mConnection;
};

// The server, the bridge over it and an FSUIPC link to the bridge, shared by
// the benchmarks of one run.
struct Road {
    testsupport::IsolatedFolders folders;
    std::optional<RealSimulator> real = RealSimulatorFromEnvironment();
    fgbridge::test::ScriptedPropsServer server;  // unused against FlightGear
    std::unique_ptr<testsupport::ChildProcess> bridge;
    fsuipc::CFSUIPC link;
    // Against FlightGear: asking, setting, and the gear lever's property
    // (the Cessna's own lever when it has one, as in the bridge's table).
    Asker asker;
    fgbridge::PropsConnection setter;
    std::string gearProperty = "/controls/gear/gear-down";
    std::string label;
    bool ready = false;

    Road() {
        std::uint16_t port = 0;
        if (real) {
            std::string error;
            if (!asker.Open(real->host, real->port) || !setter.Connect(real->host, real->port, 5s, &error) ||
                !setter.Send("data\r\n", &error)) {
                return;
            }
            const auto version = asker.Get("/sim/version/flightgear");
            if (!version || version->empty()) return;
            if (const auto own = asker.Get("/controls/gear/gear-down-command"); own && !own->empty()) {
                gearProperty = "/controls/gear/gear-down-command";
            }
            label = "FlightGear " + *version + " " + asker.Get("/sim/aircraft").value_or("?");
            port = real->port;
        } else {
            server.Set("/controls/gear/gear-down", "false");
            server.Set(kTaxiLight, "false");
            if (!server.Start()) return;
            label = "scripted property server";
            port = server.Port();
        }
        std::vector<std::string> argv {(testsupport::BinDir() / "ksv-fgbridge").string(), "--port",
                                       std::to_string(port), "--exit-with-parent"};
        if (real) argv.insert(argv.end(), {"--host", real->host});
        bridge = std::make_unique<testsupport::ChildProcess>(argv);
        // FlightGear answers the bridge's first round in a frame or a few.
        while (auto line = bridge->ReadLine(real ? 120s : 10s)) {
            if (line->find(" events mapped") != std::string::npos) {
                ready = link.Open();
                break;
            }
        }
    }

    // The simulator changing a property by itself.
    void SetProperty(const std::string& path, const std::string& value) {
        if (!real) {
            server.Set(path, value);
            return;
        }
        std::string error;
        setter.Discard();  // whatever FlightGear said to earlier sets
        setter.Send("set " + path + " " + value + "\r\n", &error);
    }

    // FlightGear's frames a second, for the figures' context.
    void ReportFrameRate(benchmark::State& state) {
        if (!real) return;
        if (const auto fps = asker.Get("/sim/frame-rate")) state.counters["fps"] = std::atof(fps->c_str());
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

bool Ready(benchmark::State& state, Road& road) {
    if (road.ready) {
        state.SetLabel(road.label);
        return true;
    }
    state.SkipWithError(road.real ? "FlightGear or ksv-fgbridge does not answer" : "ksv-fgbridge did not start");
    return false;
}

// Against the scripted server: the time the set arrives there.
void WriteToScriptedSet(benchmark::State& state, Road& road, std::vector<double>& samples) {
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
}

// Against FlightGear: the time its answer first shows the new value.
void WriteToFlightGearSet(benchmark::State& state, Road& road, std::vector<double>& samples) {
    const auto now = road.asker.Get(road.gearProperty);
    if (!now) {
        state.SkipWithError("FlightGear does not answer");
        return;
    }
    bool down = fgbridge::IsTruthy(*now);
    for (auto _ : state) {
        down = !down;
        std::int32_t lever = down ? 16383 : 0;
        const auto start = Clock::now();
        if (road.link.WriteAndProcess(0x0BE8, 4, &lever) != fsuipc::FSUIPC_ERR_OK) {
            state.SkipWithError(road.link.ResultText());
            break;
        }
        bool shown = false;
        while (!shown && Clock::now() - start < 30s) {
            const auto value = road.asker.Get(road.gearProperty);
            if (!value) break;
            shown = fgbridge::IsTruthy(*value) == down;
        }
        if (!shown) {
            state.SkipWithError(("FlightGear's " + road.gearProperty + " did not follow").c_str());
            break;
        }
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
}

void BM_WriteToPropertySet(benchmark::State& state) {
    Road& road = TheRoad();
    if (!Ready(state, road)) return;
    std::vector<double> samples;
    if (road.real) {
        WriteToFlightGearSet(state, road, samples);
    } else {
        WriteToScriptedSet(state, road, samples);
    }
    Report(state, samples);
    road.ReportFrameRate(state);
}

void BM_PropertyChangeToOffset(benchmark::State& state) {
    Road& road = TheRoad();
    if (!Ready(state, road)) return;
    // FlightGear shares the machine's cores: poll it gently.
    const auto pause = road.real ? 2ms : 0ms;
    const auto patience = road.real ? 30s : 2s;
    std::uint16_t lights = 0;
    if (road.link.ReadAndProcess(0x0D0C, 2, &lights) != fsuipc::FSUIPC_ERR_OK) {
        state.SkipWithError(road.link.ResultText());
        return;
    }
    std::vector<double> samples;
    bool on = ((lights >> 3) & 1) != 0;
    for (auto _ : state) {
        on = !on;
        const auto start = Clock::now();
        road.SetProperty(kTaxiLight, on ? "true" : "false");
        for (;;) {
            if (road.link.ReadAndProcess(0x0D0C, 2, &lights) != fsuipc::FSUIPC_ERR_OK) {
                state.SkipWithError(road.link.ResultText());
                return;
            }
            if (((lights >> 3) & 1) == (on ? 1 : 0)) break;
            if (Clock::now() - start > patience) {
                state.SkipWithError("the offset did not follow");
                return;
            }
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    Report(state, samples);
    road.ReportFrameRate(state);
}

void BM_PropsRoundTrip(benchmark::State& state) {
    Road& road = TheRoad();
    if (!Ready(state, road)) return;
    Asker asker;
    if (!asker.Open(road.real ? road.real->host : "127.0.0.1", road.real ? road.real->port : road.server.Port())) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!asker.Get("/controls/gear/gear-down")) {
            state.SkipWithError("no answer");
            break;
        }
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    Report(state, samples);
    road.ReportFrameRate(state);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // A FlightGear without a GPU answers a few times a second: fewer rounds there.
    int iterations = 500;
    if (RealSimulatorFromEnvironment()) {
        const std::string asked = Env("KESTROVA_FG_BENCH_ITERATIONS");
        iterations = asked.empty() ? 20 : std::max(1, std::atoi(asked.c_str()));
    }
    for (auto [name, function] : {std::pair {"BM_WriteToPropertySet", &BM_WriteToPropertySet},
                                  {"BM_PropertyChangeToOffset", &BM_PropertyChangeToOffset},
                                  {"BM_PropsRoundTrip", &BM_PropsRoundTrip}}) {
        benchmark::RegisterBenchmark(name, function)->UseManualTime()->Iterations(iterations);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
