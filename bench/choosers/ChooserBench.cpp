// chooser_bench: the time to open each chooser over the data shipped beside
// the program, as the user waits for it: the dialog made, filled and shown.
// The baseline is reading "FSUIPCOffsets.xml" with libxml2 alone; the ratios
// printed at the end are chooser time / baseline time (CPU time, as other
// programs may share the machine), and the times themselves in milliseconds.
//
// Run: build/default/bin/chooser_bench (the data lies beside it; another
// folder can be named in KESTROVA_BIN_DIR).
#include "app/ASTChooserDlg.h"
#include "app/PageActionInputSimConnect.h"
#include "app/PmSystemsChooserDlg.h"
#include "channels/EventCatalog.h"
#include "common/UserPrompts.h"
#include "offsetcatalog/OffsetChooserDlg.h"
#include "platform/Folders.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

std::filesystem::path DataFolder() {
    if (const char* folder = std::getenv("KESTROVA_BIN_DIR")) return folder;
    return platform::ProgramFolder();  // built beside the program and its data
}

class NoPrompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::Ok; }
};

void Settle() { QCoreApplication::processEvents(); }

void Baseline_ReadCatalogueWithLibxml2(benchmark::State& state) {
    const std::string path = (DataFolder() / "FSUIPCOffsets.xml").string();
    for (auto _ : state) {
        xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        if (doc == nullptr) state.SkipWithError("no catalogue");
        xmlFreeDoc(doc);
    }
}

void OffsetChooser_Open(benchmark::State& state) {
    const auto path = DataFolder() / "FSUIPCOffsets.xml";
    int rows = 0;
    for (auto _ : state) {
        COffsetChooserDlg dialog(nullptr, path);
        dialog.show();
        Settle();
        rows = dialog.findChild<QComboBox*>(QStringLiteral("Source"))->count();
    }
    if (rows == 0) state.SkipWithError("no catalogue");
}

void EventList_OpenAllEvents(benchmark::State& state) {
    NoPrompts prompts;
    int rows = 0;
    for (auto _ : state) {
        app::CPageActionInputSimConnect page(prompts);
        page.show();
        page.findChild<QComboBox*>(QStringLiteral("Categories"))
            ->setCurrentText(QString::fromLatin1(channels::EventCatalog::kAllCategories));
        Settle();
        rows = page.findChild<QListWidget*>(QStringLiteral("Events"))->count();
    }
    state.counters["events"] = rows;
}

void AvionicsChooser_OpenSysVar(benchmark::State& state) {
    for (auto _ : state) {
        app::CpmSystemsChooserDlg dialog(nullptr, DataFolder());
        dialog.show();
        Settle();
    }
}

void AvionicsChooser_OpenAstSwitches(benchmark::State& state) {
    for (auto _ : state) {
        app::CASTChooserDlg dialog(avionics::ChooserDirection::Input, "AST_SDK.ini", "Aircraft Simulator Technologies",
                                   nullptr, DataFolder());
        dialog.show();
        Settle();
    }
}

BENCHMARK(Baseline_ReadCatalogueWithLibxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(OffsetChooser_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(EventList_OpenAllEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(AvionicsChooser_OpenSysVar)->Unit(benchmark::kMillisecond);
BENCHMARK(AvionicsChooser_OpenAstSwitches)->Unit(benchmark::kMillisecond);

// Keeps each run's CPU time per iteration for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            mTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            mRealTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> mTimes;      // CPU, milliseconds (the benchmarks' unit)
    std::map<std::string, double> mRealTimes;  // wall clock, milliseconds
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // the platform's chatter
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const double baseline = collector.mTimes["Baseline_ReadCatalogueWithLibxml2"];
    std::printf("\nOpen times (goal: under 100 ms each):\n");
    for (const auto& [name, time] : collector.mTimes) {
        if (name.rfind("Baseline", 0) == 0) continue;
        std::printf("  %-34s %8.2f ms CPU %8.2f ms wall   %6.1f x reading the catalogue with libxml2\n",
                    name.c_str(), time, collector.mRealTimes[name], baseline > 0 ? time / baseline : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
