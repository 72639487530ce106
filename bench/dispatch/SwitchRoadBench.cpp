// The switch road: from the emulated board completing a frame with one
// changed switch to the FSUIPC write arriving at ksv-sim, through the frame,
// the board's switch read thread and the dispatch. The arrival is seen by a
// second FSUIPC link reading the offset in a loop, so the road's figures
// include up to one bare round trip, which is measured in the same run.
// Run: dispatch_bench (reports p50 and p99 over 1000 presses, in microseconds)
#include "frame/MainFrame.h"

#include "common/UserPrompts.h"
#include "device/KestrovaControllers.h"
#include "fsuipc/KestrovaFSUIPC.h"
#include "platform/UiThread.h"

#include "EmulatedHidBackend.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOffset = 0x0BC0;
constexpr int kPresses = 1000;

// The fastest way to tell ksv-sim's value: a link of our own.
class Reader {
public:
    Reader() : mLink(0) {}
    bool Open() const { return mLink.IsOpen(); }
    std::uint8_t Read() {
        std::uint8_t value = 0;
        mLink.ReadAndProcess(kOffset, 1, &value);
        return value;
    }

private:
    fsuipc::CKestrovaFSUIPC mLink;
};

class Prompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::Yes; }
};

// ksv-sim in the isolated folders, for the life of the benchmark.
std::unique_ptr<testsupport::ChildProcess> StartSimulator() {
    auto sim = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string> {(testsupport::BinDir() / "ksv-sim").string(), "serve", "--exit-with-parent"});
    auto line = sim->ReadLine(std::chrono::seconds(10));
    if (!line || line->rfind("ksv-sim: serving", 0) != 0) return nullptr;
    return sim;
}

void ReportPercentiles(benchmark::State& state, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
    state.counters["over_100ms"] =
        static_cast<double>(micros.end() - std::upper_bound(micros.begin(), micros.end(), 100000.0));
}

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_BareFsuipcRoundTrip(benchmark::State& state) {
    testsupport::IsolatedFolders folders;
    auto sim = StartSimulator();
    Reader reader;
    if (!sim || !reader.Open()) {
        state.SkipWithError("ksv-sim did not start");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < kPresses; ++i) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(reader.Read());
            micros.push_back(MicrosSince(start));
        }
    }
    ReportPercentiles(state, micros);
}
BENCHMARK(BM_BareFsuipcRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwitchRoad(benchmark::State& state) {
    testsupport::IsolatedFolders folders;
    auto sim = StartSimulator();
    if (!sim) {
        state.SkipWithError("ksv-sim did not start");
        return;
    }
    // Switch 1 sets the byte on press and clears it on release.
    std::ofstream(folders.Data() / "Kestrova.xml")
        << "<veltranelimited><kestrova><config version=\"2.0\"><module serial=\"0A1B2C3D\"><items>"
           "<item key=\"0A1B2C3D01000000\" flags=\"0\"><actions>"
           "<action type=\"7\" direction=\"1\"><data offset=\"3008\" opp=\"setvalue\" offsettype=\"1\" data=\"1\"/></action>"
           "<action type=\"7\" direction=\"0\"><data offset=\"3008\" opp=\"setvalue\" offsettype=\"1\" data=\"0\"/></action>"
           "</actions></item></items></module></config></kestrova></veltranelimited>";
    platform::UiThread ui;
    Prompts prompts;
    frame::CMainFrame mainFrame(ui, prompts, nullptr);
    mainFrame.Initialise(folders.Data());
    mainFrame.Settings().SetInt("showloadingmessage", 0, "");
    mainFrame.SetProgramFolder(testsupport::BinDir());
    auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
    auto board = backend->Plug(devicetest::MakeBoard(u"0A1B2C3D", 0x03EA, boardemu::BoardProduct::P4103));
    mainFrame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
    mainFrame.OpenControllers();
    Reader reader;
    if (mainFrame.TrackerCount() != 1 || !mainFrame.FsuipcConnected() || !reader.Open()) {
        state.SkipWithError("the board or the simulator link did not open");
        return;
    }

    // The switch thread starts its reading a little after Enable: one press
    // and release first, so that only the road itself is measured.
    for (const bool closed : {true, false}) {
        board->SetSwitch(1, closed);
        const auto start = Clock::now();
        while (reader.Read() != (closed ? 1 : 0) && Clock::now() - start < std::chrono::seconds(2)) {
        }
    }

    std::vector<double> micros;
    int lost = 0;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < kPresses; ++i) {
            const bool closed = i % 2 == 0;
            const std::uint8_t expected = closed ? 1 : 0;
            const auto start = Clock::now();
            board->SetSwitch(1, closed);
            while (reader.Read() != expected) {
                if (Clock::now() - start > std::chrono::seconds(2)) {
                    ++lost;
                    break;
                }
            }
            micros.push_back(MicrosSince(start));
        }
    }
    if (lost) state.SkipWithError("some presses never arrived");
    ReportPercentiles(state, micros);
    mainFrame.CleanupData();
}
BENCHMARK(BM_SwitchRoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
