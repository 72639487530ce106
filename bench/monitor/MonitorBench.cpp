// The FSUIPC Offset Monitor with 1,000 distinct offsets.
//
// BM_LiveRefresh: the page shown against a running ksv-sim while another
// link changes every value each 20 ms. A ticker that fires on every turn of
// the event loop measures how long the GUI thread was held at once:
// max_hold_ms is the longest wall time between two turns (on a busy machine
// it includes waiting for a processor), max_hold_cpu_ms the most processor
// time the GUI thread spent between two turns; refresh_ms is the time
// between refreshes (the reads on the reader's thread plus
// "fsuipcreadinterval").
// BM_ShowRows: the GUI thread's part of one refresh alone (every value
// changed, then the repaint); BM_ShowRowsNoPaint and BM_ModelOnly are its
// parts. BM_MeasureColumns and BM_CollectRows are what the reader's thread
// spends besides the reads, for comparison.
//
// Run: monitor_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "fsuipc/tests/KsvSimProcess.h"

#include "app/FsuipcMonitorReader.h"
#include "app/PageMonitorFSUIPC.h"
#include "common/Settings.h"
#include "common/StatusSink.h"
#include "fsuipc/KestrovaFSUIPC.h"
#include "platform/Folders.h"
#include "tracker/ItemMap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>
#include <QFontMetrics>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <time.h>

namespace {

constexpr int kOffsets = 1000;
constexpr std::uint32_t kFirstOffset = 0x4000;

// Processor time of the calling thread: what it did, not how long others kept it waiting.
double ThreadCpuSeconds() {
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class QuietStatus : public common::IStatusSink {
public:
    bool PostStatusText(int, const std::string&) override { return true; }
    bool PostStatusId(int, int) override { return true; }
};

// One port per ten offsets, each offset a Word.
void FillItems(tracker::CItemMap& items) {
    for (int port = 0; port < kOffsets / 10; ++port) {
        tracker::TreeItemData data;
        char key[32];
        std::snprintf(key, sizeof key, "B0000001%02d%04d00", 2, port + 1);
        data.szConfigKey = key;
        data.enumTreeItemType = tracker::kItemPort;
        for (int i = 0; i < 10; ++i) {
            tracker::ActionRecord action;
            action.nType = tracker::kActionFsuipcOutput;
            action.strDisplayName = "Offset " + std::to_string(port * 10 + i);
            action.nOffset = static_cast<std::int32_t>(kFirstOffset + 2 * static_cast<std::uint32_t>(port * 10 + i));
            action.nOffsetType = 2;
            data.actions.push_back(action);
        }
        items.Put(key, data);
    }
}

// Writes new values into every offset until stopped.
class ValueChanger {
public:
    ValueChanger()
        : mThread([this] {
              fsuipc::CKestrovaFSUIPC link(0);
              std::uint16_t round = 0;
              while (!mStop) {
                  ++round;
                  for (int i = 0; i < kOffsets; ++i) {
                      const std::uint16_t value = static_cast<std::uint16_t>(round * 7 + i);
                      link.Write(kFirstOffset + 2 * static_cast<std::uint32_t>(i), 2, &value);
                  }
                  link.Process();
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~ValueChanger() {
        mStop = true;
        mThread.join();
    }

private:
    std::atomic<bool> mStop {false};
    std::thread mThread;
};

void BM_LiveRefresh(benchmark::State& state) {
    tracker::CItemMap items;
    FillItems(items);
    common::CSettings settings;
    settings.SetInt("fsuipcreadinterval", 100, "");
    QuietStatus status;
    ValueChanger changer;
    app::CPageMonitorFSUIPC page(items, settings, status);
    page.resize(800, 600);
    int refreshes = 0;
    QObject::connect(&page, &app::CPageMonitorFSUIPC::Refreshed, [&] { ++refreshes; });

    QElapsedTimer clock;
    qint64 longest = 0;
    double longestCpu = 0;
    double refreshSeconds = 0;
    int counted = 0;
    for (auto _ : state) {
        page.show();
        clock.start();
        qint64 last = 0;
        double lastCpu = ThreadCpuSeconds();
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = ThreadCpuSeconds();
            if (refreshes > 0) {  // from the first values on
                longest = std::max(longest, now - last);
                longestCpu = std::max(longestCpu, cpu - lastCpu);
            }
            last = now;
            lastCpu = cpu;
        });
        ticker.start();
        refreshes = 0;
        while (refreshes < 20 && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        refreshSeconds += static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        counted += refreshes;
        page.hide();
    }
    if (page.Rows().Rows().size() != kOffsets || page.Rows().Rows().front().value.empty()) {
        state.SkipWithError("the monitor showed no values");
        return;
    }
    state.counters["max_hold_ms"] = static_cast<double>(longest) * 1e-6;
    state.counters["max_hold_cpu_ms"] = longestCpu * 1e3;
    state.counters["refresh_ms"] = counted ? refreshSeconds * 1e3 / counted : 0;
}
BENCHMARK(BM_LiveRefresh)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShowRows(benchmark::State& state) {
    tracker::CItemMap items;
    FillItems(items);
    common::CSettings settings;
    settings.SetInt("fsuipcdisabled", 1, "");  // no reader: the rows come from here
    QuietStatus status;
    app::CPageMonitorFSUIPC page(items, settings, status);
    page.resize(800, 600);
    page.show();
    QCoreApplication::processEvents();
    std::vector<app::MonitorRow> rows = app::CollectMonitorRows(items);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = std::to_string(round * 7 + static_cast<int>(i));
        const app::MonitorColumnWidths widths = app::MeasureMonitorColumns(page.List()->fontMetrics(), rows);
        state.ResumeTiming();
        page.ShowRows(rows, widths);
        QCoreApplication::processEvents();  // the repaint
    }
}
BENCHMARK(BM_ShowRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parts of BM_ShowRows: the list's model alone, and the page without the repaint.
void BM_ModelOnly(benchmark::State& state) {
    tracker::CItemMap items;
    FillItems(items);
    app::CMonitorRowsModel model;
    std::vector<app::MonitorRow> rows = app::CollectMonitorRows(items);
    model.SetRows(rows);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = std::to_string(round * 7 + static_cast<int>(i));
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.SetRows(rows));
    }
}
BENCHMARK(BM_ModelOnly)->Unit(benchmark::kMillisecond);

void BM_ShowRowsNoPaint(benchmark::State& state) {
    tracker::CItemMap items;
    FillItems(items);
    common::CSettings settings;
    settings.SetInt("fsuipcdisabled", 1, "");
    QuietStatus status;
    app::CPageMonitorFSUIPC page(items, settings, status);
    page.resize(800, 600);
    page.show();
    QCoreApplication::processEvents();
    std::vector<app::MonitorRow> rows = app::CollectMonitorRows(items);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = std::to_string(round * 7 + static_cast<int>(i));
        QCoreApplication::processEvents();
        const app::MonitorColumnWidths widths = app::MeasureMonitorColumns(page.List()->fontMetrics(), rows);
        state.ResumeTiming();
        page.ShowRows(rows, widths);
    }
}
BENCHMARK(BM_ShowRowsNoPaint)->Unit(benchmark::kMillisecond);

// What the reader's thread spends measuring the texts of one pass.
void BM_MeasureColumns(benchmark::State& state) {
    tracker::CItemMap items;
    FillItems(items);
    std::vector<app::MonitorRow> rows = app::CollectMonitorRows(items);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = std::to_string(i * 7);
    const QFont font;
    for (auto _ : state) benchmark::DoNotOptimize(app::MeasureMonitorColumns(QFontMetrics(font), rows));
}
BENCHMARK(BM_MeasureColumns)->Unit(benchmark::kMillisecond);

void BM_CollectRows(benchmark::State& state) {
    tracker::CItemMap items;
    FillItems(items);
    for (auto _ : state) benchmark::DoNotOptimize(app::CollectMonitorRows(items));
}
BENCHMARK(BM_CollectRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::IsolatedFolders folders;
    const auto server = fsuipc::test::StartKsvSim(platform::ProgramFolder());
    if (!server) {
        std::fprintf(stderr, "monitor_bench: ksv-sim did not start\n");
        return 1;
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
