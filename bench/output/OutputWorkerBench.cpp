// output_worker_bench: one read pass of the output worker over 1, 8 and 32
// emulated boards whose 128 LED ports each hold one FSUIPC condition, every
// port on an offset of its own or all ports on one offset, against a running
// ksv-sim; the cost per port is compared with one bare FSUIPC round trip
// (ReadAndProcess of 4 bytes) measured in the same run, and the exchanges a
// pass costs are counted by ksv-sim itself (`stats`). Then the processor time
// of the worker and 4 boards idling at the default interval.
// Run: output_worker_bench --benchmark_repetitions=3 (the ratios use the medians);
// --benchmark_filter=Idle gives the idle figure alone.
#include "ControlEndpoint.h"
#include "EmulatedHidBackend.h"
#include "TestSupport.h"
#include "fsuipc/tests/KsvSimProcess.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"
#include "device/KestrovaController.h"
#include "device/KestrovaControllers.h"
#include "fsuipc/KestrovaFSUIPC.h"
#include "fsuipc/OffsetType.h"
#include "output/OutputPortType.h"
#include "output/OutputWorker.h"
#include "output/tests/OutputWorkerFakes.h"
#include "platform/Folders.h"
#include "tracker/ActionRecord.h"
#include "tracker/ItemMap.h"
#include "tracker/TreeKey.h"
#include "tracker/VariableStore.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr int kLedsPerBoard = 128;
constexpr std::uint32_t kFirstOffset = 0x4000;

// Where the ports' conditions read.
enum Layout : int {
    kEveryPortItsOwnOffset = 0,
    kAllPortsOneOffset = 1,
};

using outputtest::FakeWorkerHost;
using outputtest::OffsetAction;

// `boards` emulated boards, opened, with every LED port configured.
struct Rig {
    explicit Rig(int boards, Layout layout = kEveryPortItsOwnOffset) {
        auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
        for (int b = 0; b < boards; ++b) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "B%07d", b);
            backend->Plug(devicetest::MakeBoard(std::u16string(serial, serial + 8)));
        }
        controllers = std::make_unique<device::CKestrovaControllers>(std::move(backend));
        if (!controllers->OpenAll()) return;
        for (const auto& [key, controller] : controllers->Controllers()) {
            controller->EnableLeds(true);
            const std::string serial = key.substr(key.find('-') + 1);
            host.controllers[serial] = controller.get();
            for (int led = 1; led <= kLedsPerBoard; ++led) {
                tracker::TreeItemData port;
                port.enumTreeItemType = tracker::kItemPort;
                port.nType = output::kPortLed;
                port.szModuleSerialNumber = serial;
                port.szConfigKey = tracker::MakeTreeKey(serial, 2, led, 0);
                port.portProperties[tracker::kPropLedSegment] = led;
                const std::uint32_t offset =
                    layout == kAllPortsOneOffset ? kFirstOffset : kFirstOffset + 4 * static_cast<std::uint32_t>(ports);
                port.actions.push_back(OffsetAction(offset, "valueon", 1));
                host.items.Put(port.szConfigKey, port);
                ++ports;
            }
        }
    }
    ~Rig() {
        if (controllers) controllers->CloseAll();
    }

    FakeWorkerHost host;  // its controllers are filled before the worker starts
    std::unique_ptr<device::CKestrovaControllers> controllers;
    int ports = 0;
};

void BM_RoundTrip(benchmark::State& state) {
    fsuipc::CKestrovaFSUIPC link(0);
    std::uint32_t value = 0;
    for (auto _ : state) {
        if (link.ReadAndProcess(0x0BC0, 4, &value) != fsuipc::FSUIPC_ERR_OK) {
            state.SkipWithError(link.ResultText());
            return;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RoundTrip)->UseRealTime();

// FSUIPC exchanges ksv-sim has answered since it started.
double ServedExchanges() {
    std::string reply;
    std::string error;
    if (!simstandin::SendControlCommand("stats", &reply, &error)) return 0;
    std::istringstream in(reply);
    for (std::string word; in >> word;) {
        double count = 0;
        if (word == "exchanges" && in >> count) return count;
    }
    return 0;
}

void BM_ReadPass(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)), static_cast<Layout>(state.range(1)));
    if (rig.ports == 0) {
        state.SkipWithError("boards did not open");
        return;
    }
    output::COutputWorker worker(rig.host);
    worker.SetPaused(true);  // the read thread only sleeps; the pass runs here
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double exchangesBefore = ServedExchanges();
    for (auto _ : state) worker.ReadPass();
    state.counters["exchanges_per_pass"] =
        (ServedExchanges() - exchangesBefore) / static_cast<double>(state.iterations());
    state.counters["ports"] = rig.ports;
    state.counters["per_port"] =
        benchmark::Counter(static_cast<double>(rig.ports) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadPass)
    ->ArgNames({"boards", "one_offset"})
    ->ArgsProduct({{1, 8, 32}, {kEveryPortItsOwnOffset, kAllPortsOneOffset}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The whole process (worker threads, board reader threads) with 4 boards at
// the default 500 ms read interval, over 10 s of wall time.
void BM_Idle4Boards(benchmark::State& state) {
    Rig rig(4);
    output::COutputWorker worker(rig.host);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        cpu += ProcessCpuSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    }
    state.counters["cpu_percent_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
}
BENCHMARK(BM_Idle4Boards)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs, or the medians when repeated (a busy machine needs repetitions).
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            std::string name = run.benchmark_name();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                name.resize(name.size() - std::string("_median").size());
            }
            const auto perPort = run.counters.find("per_port");
            results[name] = perPort != run.counters.end() ? perPort->second.value * 1e9 : run.GetAdjustedRealTime();
            const auto exchanges = run.counters.find("exchanges_per_pass");
            if (exchanges != run.counters.end()) exchangesPerPass[name] = exchanges->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> results;  // ns per port, or per iteration
    std::map<std::string, double> exchangesPerPass;
};

}  // namespace

int main(int argc, char** argv) {
    testsupport::IsolatedFolders folders;
    const auto server = fsuipc::test::StartKsvSim(platform::ProgramFolder());
    if (!server) {
        std::fprintf(stderr, "output_worker_bench: ksv-sim did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto base = reporter.results.find("BM_RoundTrip/real_time");
    if (base == reporter.results.end() || base->second <= 0) return 0;
    std::printf("\nRead pass, time per port / bare round trip (%.0f ns), and exchanges a pass:\n", base->second);
    for (const char* layout : {"0", "1"}) {
        std::printf("%s:\n", *layout == '0' ? "every port on its own offset" : "all ports on one offset");
        for (const char* boards : {"1", "8", "32"}) {
            const std::string name = std::string("BM_ReadPass/boards:") + boards + "/one_offset:" + layout + "/real_time";
            const auto pass = reporter.results.find(name);
            if (pass == reporter.results.end()) continue;
            std::printf("%4s boards: %.4f (%.0f ns a port), %.2f exchanges a pass\n", boards,
                        pass->second / base->second, pass->second, reporter.exchangesPerPass[name]);
        }
    }
    return 0;
}
