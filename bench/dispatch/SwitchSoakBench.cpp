// Soak: 128 switches on each of 4 boards toggling for a minute, each board
// sending its next frame as soon as the program has dispatched the last one
// (faster, the frames would only wait in the program's 128-report rings, and
// a full ring drops reports by design). Every change must be dispatched
// exactly once (each port counts its presses and releases in an internal
// variable) and the memory must stay flat. Not part of the test run.
// Run: dispatch_soak_bench            (60 s; --benchmark_filter=/5 for a short run)
#include "BenchFrame.h"

#include "tracker/SwitchKey.h"
#include "tracker/TreeKey.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBoards = 4;
constexpr int kSwitches = 128;

std::string Serial(int board) { return "50A4000" + std::to_string(board); }
std::string Counter(int board, int number) { return "B" + std::to_string(board) + " S" + std::to_string(number); }

std::string Configuration() {
    std::string text = "<veltranelimited><kestrova><config version=\"2.0\">";
    for (int b = 1; b <= kBoards; ++b) {
        text += "<module serial=\"" + Serial(b) + "\"><items>";
        for (int s = 1; s <= kSwitches; ++s) {
            const std::string key = tracker::MakeTreeKey(Serial(b), 1, tracker::SwitchConfigKey(s), 0);
            const std::string count = "<data variable=\"" + Counter(b, s) + "\" opp=\"increment\" value=\"1\"/>";
            text += "<item key=\"" + key + "\"><actions><action type=\"8\" direction=\"1\">" + count +
                    "</action><action type=\"8\" direction=\"0\">" + count + "</action></actions></item>";
        }
        text += "</items></module>";
    }
    return text + "</config></kestrova></veltranelimited>";
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Whether every counter reads `expected[b][s]`, waiting up to `timeout`.
bool Settled(frame::CMainFrame& mainFrame, const std::vector<std::vector<long>>& expected,
             std::chrono::seconds timeout, long* wrong) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        *wrong = 0;
        for (int b = 1; b <= kBoards; ++b) {
            for (int s = 1; s <= kSwitches; ++s) {
                *wrong += mainFrame.Variables().GetVariable(Counter(b, s)) != expected[b - 1][s - 1];
            }
        }
        if (*wrong == 0) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void BM_SwitchSoak(benchmark::State& state) {
    const auto duration = std::chrono::seconds(state.range(0));
    std::vector<std::string> serials;
    for (int b = 1; b <= kBoards; ++b) serials.push_back(Serial(b));
    benchsupport::BenchFrame bench(serials, Configuration());
    frame::CMainFrame& mainFrame = bench.Frame();
    mainFrame.OpenControllers();

    // Registered at -1; the first report of every open switch makes it 0.
    std::vector<std::vector<long>> expected(kBoards, std::vector<long>(kSwitches, 0));
    long wrong = 0;
    if (mainFrame.TrackerCount() != kBoards || !Settled(mainFrame, expected, std::chrono::seconds(10), &wrong)) {
        state.SkipWithError("the boards did not start");
        return;
    }
    const long rssStart = ResidentKilobytes();

    std::atomic<long> changes {0};
    std::atomic<bool> lost {false};
    for (auto _ : state) {
        std::vector<std::thread> togglers;
        for (int b = 0; b < kBoards; ++b) {
            togglers.emplace_back([&, b] {
                std::vector<bool> closed(kSwitches, false);
                const auto end = Clock::now() + duration;
                while (Clock::now() < end && !lost) {
                    for (int s = 0; s < kSwitches && !lost; ++s) {
                        auto& count = expected[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)];
                        closed[static_cast<std::size_t>(s)] = !closed[static_cast<std::size_t>(s)];
                        bench.Board(static_cast<std::size_t>(b)).SetSwitch(s + 1, closed[static_cast<std::size_t>(s)]);
                        ++count;
                        ++changes;
                        // The next frame goes once this one is dispatched.
                        const auto sent = Clock::now();
                        while (mainFrame.Variables().GetVariable(Counter(b + 1, s + 1)) < count) {
                            if (Clock::now() - sent > std::chrono::seconds(2)) {
                                lost = true;
                                break;
                            }
                            std::this_thread::sleep_for(std::chrono::microseconds(100));
                        }
                    }
                }
            });
        }
        for (auto& toggler : togglers) toggler.join();
    }
    const bool settled = Settled(mainFrame, expected, std::chrono::seconds(30), &wrong);
    state.counters["changes"] = static_cast<double>(changes.load());
    state.counters["changes_per_s"] = benchmark::Counter(static_cast<double>(changes.load()), benchmark::Counter::kIsRate);
    state.counters["wrong_counters"] = static_cast<double>(wrong);
    state.counters["rss_start_kb"] = static_cast<double>(rssStart);
    state.counters["rss_end_kb"] = static_cast<double>(ResidentKilobytes());
    if (!settled) {
        std::fprintf(stderr, "%ld of %d counters wrong after %ld changes\n", wrong, kBoards * kSwitches, changes.load());
        state.SkipWithError("some changes were lost or dispatched twice");
    }
    mainFrame.CleanupData();
}
BENCHMARK(BM_SwitchSoak)->Arg(60)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
