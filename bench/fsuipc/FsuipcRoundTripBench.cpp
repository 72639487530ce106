// ReadAndProcess of 4 bytes against a running ksv-sim, and as the baseline the
// same exchange done by hand: one request packet naming a prepared request
// area, one reply packet, one 4-byte copy out of the area.
// Run: fsuipc_bench --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
// (the two are compared by their medians; interleaving evens out a busy machine).
#include "TestSupport.h"
#include "fsuipc/tests/KsvSimProcess.h"
#include "fsuipc/KestrovaFSUIPC.h"
#include "platform/Folders.h"
#include "platform/NamedSharedMemory.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Both benchmarks read 4 bytes at this offset, so their times compare the same exchange.
constexpr std::uint32_t kOffset = 0x0BC0;
// First header word of every request packet that the bare benchmark sends.
constexpr std::uint32_t kMessageNumber = 0xC1A5;

// Each pass is one ReadAndProcess of 4 bytes; a link that does not open, or any result other than
// FSUIPC_ERR_OK, ends the benchmark with the link's result text.
void BM_ReadAndProcess4(benchmark::State& state) {
    fsuipc::CKestrovaFSUIPC link(0);
    if (!link.IsOpen()) {
        state.SkipWithError(link.ResultText());
        return;
    }
    std::uint32_t value = 0;
    for (auto _ : state) {
        if (link.ReadAndProcess(kOffset, 4, &value) != fsuipc::FSUIPC_ERR_OK) {
            state.SkipWithError(link.ResultText());
            return;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadAndProcess4)->UseRealTime();

// Builds by hand what the link does: a request area of its own, named with the process id, and a
// packet socket to UIPCMAIN in the runtime folder.
void BM_BareSocketAndCopy(benchmark::State& state) {
    const std::string name = "FsasmLib:IPC:bench:" + std::to_string(::getpid());
    auto area = platform::NamedSharedMemory::CreateOrOpen(name, 0x8000);
    const std::string path = (platform::RuntimeFolder() / "UIPCMAIN").string();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (!area || fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no server");
        if (fd >= 0) ::close(fd);
        return;
    }
    // Layout in the area: four header words at bytes 0–15, the 4 data bytes at 16–19 (zeroed
    // here), and the zero terminator at 20–23.
    const std::uint32_t record[5] = {1, kOffset, 4, 0, 0};
    std::memcpy(area->Data(), record, sizeof record);  // one read record, then the terminator after its data
    std::memset(area->Data() + sizeof record, 0, 4);

    // Header of 12 bytes: message number, sequence, and the name's length; the name follows
    // without a terminating zero and must fit in 64 bytes.
    std::uint8_t frame[12 + 64];
    const std::uint32_t header[3] = {kMessageNumber, 0, static_cast<std::uint32_t>(name.size())};
    std::memcpy(frame, header, sizeof header);
    std::memcpy(frame + 12, name.data(), name.size());
    const std::size_t frameSize = 12 + name.size();
    std::uint32_t sequence = 0;
    std::uint32_t value = 0;
    for (auto _ : state) {
        ++sequence;
        // Bytes 4–7 get a new sequence each pass, starting at 1.
        std::memcpy(frame + 4, &sequence, 4);
        std::uint32_t reply[2] = {};
        pollfd in {fd, POLLIN, 0};
        // A short send, no reply within 2000 ms, a reply not exactly 8 bytes or a second reply
        // word other than 1 leaves the loop by break, so the socket is still closed below.
        if (::send(fd, frame, frameSize, MSG_NOSIGNAL) != static_cast<ssize_t>(frameSize) || ::poll(&in, 1, 2000) != 1 ||
            ::recv(fd, reply, sizeof reply, 0) != static_cast<ssize_t>(sizeof reply) || reply[1] != 1) {
            state.SkipWithError("exchange failed");
            break;
        }
        std::memcpy(&value, area->Data() + 16, 4);
        benchmark::DoNotOptimize(value);
    }
    ::close(fd);
}
BENCHMARK(BM_BareSocketAndCopy)->UseRealTime();

}  // namespace

// ksv-sim runs for the whole program; if it does not start, no benchmark runs and the exit code is
// 1 (2 for unrecognized arguments).
int main(int argc, char** argv) {
    testsupport::IsolatedFolders folders;
    const auto server = fsuipc::test::StartKsvSim(platform::ProgramFolder());
    if (!server) {
        std::fprintf(stderr, "fsuipc_bench: ksv-sim did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
