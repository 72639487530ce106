// What one output cycle costs on the bus: the output worker rewrites every
// LED row, display and port pin of a board on each pass, and only what
// changed may reach the board. "reports/cycle" is the figure that matters;
// the time of one raw report write is the baseline for the cycle times.
#include "EmulatedHidBackend.h"

#include "device/DeviceAccessLayer.h"
#include "device/KestrovaController.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// One emulated board with its LED matrix on.
struct Bench {
    devicetest::EmulatedHidBackend backend;
    std::shared_ptr<boardemu::BoardEmulator> board = backend.Plug(devicetest::MakeBoard());
    device::DeviceAccessLayer layer{backend};
    device::BoardHandle handle = layer.DeviceOpenAll();
    std::unique_ptr<device::CKestrovaController> controller =
        std::make_unique<device::CKestrovaController>(layer, handle);

    Bench() { controller->EnableLeds(true); }
    ~Bench() { controller.reset(); }

    std::size_t Sent() const { return board->OutputReportCount(0) + board->OutputReportCount(1); }
};

// Everything an output pass writes: 8 LED rows, two 4-digit displays and 16
// port pins, all taken from `step` (a fixed step rewrites the same state).
void OutputCycle(device::CKestrovaController& controller, int step) {
    for (int row = 0; row < 8; ++row) {
        controller.WriteLedRow(row, (step + row) & 0xFF, 0x0F, -1, -1, false);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d", step % 10000);
    controller.WriteDisplay(17, text, 4, 1, ' ');
    controller.WriteDisplay(21, "12.5", 4, 1, ' ');
    for (int pin = 0; pin < 16; ++pin) controller.SetPortBit(pin / 8, pin % 8, ((step + pin) & 1) != 0);
}

void BM_RawReportWrite(benchmark::State& state) {
    Bench bench;
    const std::uint8_t report[8] = {0x15, 0, 1, 2, 3, 4};
    for (auto _ : state) benchmark::DoNotOptimize(bench.layer.DeviceWrite(bench.handle, 1, report, 8));
    state.counters["reports/cycle"] = 1;
}

void BM_UnchangedOutputCycle(benchmark::State& state) {
    Bench bench;
    OutputCycle(*bench.controller, 7);
    const std::size_t before = bench.Sent();
    for (auto _ : state) OutputCycle(*bench.controller, 7);
    state.counters["reports/cycle"] =
        benchmark::Counter(static_cast<double>(bench.Sent() - before) / static_cast<double>(state.iterations()));
}

void BM_ChangingOutputCycle(benchmark::State& state) {
    Bench bench;
    int step = 0;
    OutputCycle(*bench.controller, step);
    const std::size_t before = bench.Sent();
    for (auto _ : state) OutputCycle(*bench.controller, ++step);
    state.counters["reports/cycle"] =
        benchmark::Counter(static_cast<double>(bench.Sent() - before) / static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_RawReportWrite);
BENCHMARK(BM_UnchangedOutputCycle);
BENCHMARK(BM_ChangingOutputCycle);
