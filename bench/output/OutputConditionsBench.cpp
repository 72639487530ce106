// output_bench: the cost of deciding one output port against the read it
// needs. The baseline is one bare request/reply round trip over a local
// socket to a thread that answers with the offset's bytes; the port runs are
// the same round trip plus the condition (and expression, display text) work.
// The ratios printed at the end are port time / round-trip time (wall time,
// since a round trip mostly waits). The in-memory runs show the condition's
// own processor time without any exchange.
#include "common/Log.h"
#include "common/StatusSink.h"
#include "output/DisplayWriter.h"
#include "output/OffsetReader.h"
#include "fsuipc/OffsetType.h"
#include "output/OutputConditions.h"
#include "output/OutputPortType.h"
#include "output/SevenSegmentOutput.h"
#include "tracker/ActionRecord.h"
#include "tracker/TreeItemData.h"
#include "tracker/VariableStore.h"

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The bare round trip and every port case ask for this one offset; EchoServer and MemoryReader
// both ignore which offset is asked.
constexpr std::uint32_t kOffset = 0x0BC0;

// A thread that answers each request (offset, size) with `size` bytes of the value 21.
class EchoServer {
public:
    // SOCK_SEQPACKET keeps each write one message, so a request and its reply each arrive whole in
    // one read; mFds[0] is the benchmark's end and mFds[1] the thread's. A failing socketpair
    // throws before any thread starts.
    EchoServer() {
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, mFds.data()) != 0) throw std::runtime_error("socketpair");
        mThread = std::thread([fd = mFds[1]] {
            std::uint32_t request[2];
            // Only the first byte is 21; the other seven are value-initialised to zero, the same
            // bytes MemoryReader produces.
            std::array<std::uint8_t, 8> reply{21};
            // The loop ends on anything but a full 8-byte request: 0 once the other end is shut
            // down, or an error.
            while (::read(fd, request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
                // Requests above 8 bytes are clamped: a 16-byte request gets 8 bytes back, so
                // RoundTrip, expecting 16, returns false.
                const std::size_t size = std::min<std::size_t>(request[1], reply.size());
                if (::write(fd, reply.data(), size) != static_cast<ssize_t>(size)) break;
            }
        });
    }
    // Shutting down the benchmark's end makes the thread's blocked read return 0, so join returns;
    // both descriptors are closed only after the thread has stopped using them.
    ~EchoServer() {
        ::shutdown(mFds[0], SHUT_RDWR);
        mThread.join();
        ::close(mFds[0]);
        ::close(mFds[1]);
    }
    // The object owns both descriptors and the thread, so copies are refused.
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    // True only when the whole request was written and exactly `size` bytes came back; one request
    // is in flight at a time, from the calling thread.
    bool RoundTrip(std::uint32_t offset, void* destination, std::size_t size) const {
        const std::uint32_t request[2] = {offset, static_cast<std::uint32_t>(size)};
        if (::write(mFds[0], request, sizeof request) != static_cast<ssize_t>(sizeof request)) return false;
        return ::read(mFds[0], destination, size) == static_cast<ssize_t>(size);
    }

private:
    std::array<int, 2> mFds{};
    std::thread mThread;
};

// Puts one full round trip behind each ReadOffset; it keeps a reference, so the server must
// outlive it, as SocketPortRun's declaration order ensures.
class SocketReader : public output::IOffsetReader {
public:
    explicit SocketReader(const EchoServer& server) : mServer(server) {}
    bool ReadOffset(std::uint32_t offset, void* destination, std::size_t size) override {
        return mServer.RoundTrip(offset, destination, size);
    }

private:
    const EchoServer& mServer;
};

class MemoryReader : public output::IOffsetReader {
public:
    // Produces the echo server's bytes without any exchange and never fails.
    bool ReadOffset(std::uint32_t, void* destination, std::size_t size) override {
        std::memset(destination, 0, size);
        static_cast<std::uint8_t*>(destination)[0] = 21;
        return true;
    }
};

// Accepts and discards everything, so no status work is timed.
class NullStatus : public common::IStatusSink {
public:
    bool PostStatusText(int, const std::string&) override { return true; }
    bool PostStatusId(int, int) override { return true; }
};

// Writes nothing and reports 0, so the display step costs only its own formatting.
class NullDisplay : public output::IDisplayWriter {
public:
    int WriteDisplay(int, const std::string&, int, int, char) override { return 0; }
};

// `name` becomes part of the registered benchmark names; `opp` and `calculate` go into the
// action's strOffsetOperation and strCalculate.
struct PortCase {
    const char* name;
    std::int32_t portType;
    const char* opp;
    const char* calculate;
};

constexpr PortCase kCases[] = {
    {"led-valueon", output::kPortLed, "valueon", ""},
    {"led-moving", output::kPortLed, "valuemoving", ""},
    {"led-expression", output::kPortLed, "valuerangeon", "#*2+1"},
    {"display-expression", output::kPortSevenSegment, "valuedata", "#/10"},
};

// One port with one output action on kOffset read as LongInt, range 21 to 50, so the readers'
// value 21 sits on the lower bound; start segment 1 and width 4 serve the seven-segment case.
tracker::TreeItemData MakePort(const PortCase& c) {
    tracker::ActionRecord action;
    action.nType = tracker::kActionFsuipcOutput;
    action.nDirection = tracker::kDirectionOutput;
    action.nOffset = kOffset;
    action.nOffsetType = fsuipc::OffsetLongInt;
    action.strOffsetOperation = c.opp;
    action.strCalculate = c.calculate;
    action.nMin = 21;
    action.nMax = 50;
    tracker::TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = c.portType;
    port.szModuleSerialNumber = "0000A1B2";
    port.portProperties = {{tracker::kPropStartSegment, 1}, {tracker::kPropWidth, 4}};
    port.actions.push_back(action);
    return port;
}

// One port as the read pass handles it: its conditions, then its display.
void PortPass(benchmark::State& state, output::IOffsetReader& reader, const PortCase& c) {
    common::CLog log;
    tracker::CVariableStore variables;
    NullStatus status;
    NullDisplay display;
    output::COutputConditions conditions(reader, variables, status, log, {});
    output::CSevenSegmentOutput segments(log);
    const tracker::TreeItemData port = MakePort(c);
    for (auto _ : state) {
        output::OutputTexts texts;
        const bool on = conditions.EvaluatePort(port, texts);
        // LED cases time the evaluation alone; the display is written only for a seven-segment
        // port whose conditions came out on.
        if (on && port.nType == output::kPortSevenSegment) segments.Write(display, port, &texts.display, &texts.compare);
        benchmark::DoNotOptimize(on);
    }
}

// The baseline: one 4-byte request per iteration; a failed round trip marks the run as errored, so
// the reporter leaves it out.
void RoundTripRun(benchmark::State& state) {
    EchoServer server;
    std::int32_t value = 0;
    for (auto _ : state) {
        if (!server.RoundTrip(kOffset, &value, sizeof value)) state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(value);
    }
}

void SocketPortRun(benchmark::State& state, const PortCase& c) {
    EchoServer server;
    SocketReader reader(server);
    PortPass(state, reader, c);
}

void MemoryPortRun(benchmark::State& state, const PortCase& c) {
    MemoryReader reader;
    PortPass(state, reader, c);
}

// Records the adjusted real time of every plain iteration run that did not fail, keyed by its full
// name, then prints as the console reporter does.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // UseRealTime adds "/real_time" to the name, which is why main looks up that
                // suffix.
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    // Every run uses wall time, so the printed ratios compare like with like.
    benchmark::RegisterBenchmark("round-trip", RoundTripRun)->UseRealTime();
    for (const auto& c : kCases) {
        benchmark::RegisterBenchmark((std::string("socket-port/") + c.name).c_str(), SocketPortRun, c)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("memory-port/") + c.name).c_str(), MemoryPortRun, c)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // With the baseline missing (filtered out or failed) or not positive, no ratio is printed,
    // avoiding a division by zero.
    const auto base = reporter.times.find("round-trip/real_time");
    if (base == reporter.times.end() || base->second <= 0) return 0;
    std::printf("\nPort time / bare round trip (%.0f ns):\n", base->second);
    for (const auto& c : kCases) {
        const auto port = reporter.times.find(std::string("socket-port/") + c.name + "/real_time");
        const auto cpu = reporter.times.find(std::string("memory-port/") + c.name + "/real_time");
        // A case whose socket or memory run is absent is left out of the table.
        if (port == reporter.times.end() || cpu == reporter.times.end()) continue;
        std::printf("%-20s %.3f (%.0f ns; without the exchange %.0f ns)\n", c.name, port->second / base->second,
                    port->second, cpu->second);
    }
    return 0;
}
