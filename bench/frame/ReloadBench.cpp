// A refresh with 1 and 8 boards of product 4103: gui_thread_us is how long
// the request holds the calling (GUI) thread, reload_ms how long until the
// new module list is there. The first must stay small and flat however many
// boards there are; the boards' own waits belong to the second.
// Run: reload_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "frame/MainFrame.h"

#include "common/UserPrompts.h"
#include "device/KestrovaControllers.h"
#include "platform/UiThread.h"

#include "EmulatedHidBackend.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

class Prompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::Yes; }
};

void BM_Refresh(benchmark::State& state) {
    const int boards = static_cast<int>(state.range(0));
    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    Prompts prompts;
    frame::CMainFrame mainFrame(ui, prompts, nullptr);
    mainFrame.Initialise(folders.Data());
    mainFrame.Settings().SetInt("fsuipcdisabled", 1, "");
    mainFrame.Settings().SetInt("simconnectdisabled", 1, "");
    mainFrame.SetProgramFolder(testsupport::BinDir());
    auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
    for (int b = 1; b <= boards; ++b) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "B%07d", b);
        const std::string text = serial;
        backend->Plug(devicetest::MakeBoard(std::u16string(text.begin(), text.end()), 0x03EA,
                                            boardemu::BoardProduct::P4103));
    }
    mainFrame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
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
    mainFrame.CleanupData();
}
BENCHMARK(BM_Refresh)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
