// Reading a 50 MB configuration file as the program does at start-up and at
// every reload, and what that costs in memory: the peak while it is read and
// what the process still holds once the reader is gone. The baseline is the
// same file read into memory as plain bytes.
// Run: config_load_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// (or: /usr/bin/time -v config_load_bench --benchmark_filter=Configuration for the process's peak)
#include "tracker/ConfigFile.h"

#include "common/Settings.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t kTargetBytes = 50u * 1024u * 1024u;

// The resident set now, in MB.
double RssMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The highest resident set so far, in MB.
double PeakRssMb() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Boards of 384 ports, each port with a name, a description and two actions,
// until the file holds 50 MB; written piece by piece so the bench itself stays small.
const std::filesystem::path& ConfigurationFile() {
    static const std::filesystem::path path = [] {
        char folder[] = "/tmp/kestrova-config-bench-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        const std::filesystem::path file = std::filesystem::path(folder) / "Kestrova.xml";
        std::ofstream out(file, std::ios::binary);
        out << "<veltranelimited><kestrova><config version=\"2.0\">";
        std::size_t written = 0;
        for (int board = 1; written < kTargetBytes; ++board) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "B%07d", board);
            std::string module = std::string("<module serial=\"") + serial + "\" displayname=\"Panel " +
                                 std::to_string(board) + "\"><items>";
            for (int port = 1; port <= 384; ++port) {
                char key[32];
                std::snprintf(key, sizeof key, "%.08s%.02d%.04d%.02d", serial, port <= 128 ? 1 : 2, port, 0);
                const std::string number = std::to_string(port);
                module += "<item displayname=\"Port " + number + "\" key=\"" + key +
                          "\" flags=\"0\"><description><![CDATA[Port " + number +
                          " of the panel]]></description><actions><action type=\"7\" direction=\"1\"><data name=\"A\" "
                          "offset=\"3008\" opp=\"inc\" offsettype=\"1\" data=\"1\" sleep=\"0\" min=\"-1\" max=\"-1\" "
                          "bit=\"0\" calculate=\"\"/></action><action type=\"8\" direction=\"0\"><data variable=\"V" +
                          number + "\" opp=\"set\" value=\"1\" outputdata=\"\"/></action></actions></item>";
            }
            module += "</items></module>";
            out << module;
            written += module.size();
        }
        out << "</config><settings><setting name=\"aircraft\" value=\"B737\"/></settings></kestrova></veltranelimited>";
        return file;
    }();
    return path;
}

void Baseline(benchmark::State& state) {
    const auto& file = ConfigurationFile();
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(Baseline)->Unit(benchmark::kMillisecond);

// Settings and configuration, as a start-up reads them; then both readers are gone.
void Configuration(benchmark::State& state) {
    const auto& file = ConfigurationFile();
    const double before = RssMb();
    std::size_t modules = 0;
    for (auto _ : state) {
        common::CSettings settings;
        common::LoadSettingsFromFile(settings, file);
        tracker::CConfigFile config = tracker::CConfigFile::Load(file);
        modules = config.StoredModules().size();
        benchmark::DoNotOptimize(config.Port("B0000001", "B000000101000100"));
    }
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["peak_rss_mb"] = PeakRssMb();
    state.counters["held_after_mb"] = RssMb() - before;
}
BENCHMARK(Configuration)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
