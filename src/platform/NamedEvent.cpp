/*
 * Builds a cross-process event on a NamedObjectFile, whose first twelve bytes are mapped as three
 * atomic words shared by all handles. Create writes the magic, reset mode and initial state into a
 * fresh file before other processes can open it. OpenExisting refuses a file whose magic word
 * differs. Set stores 1 and wakes every futex waiter, and Reset stores 0. Both Wait forms loop on
 * TryConsume and sleep on the signalled word in between. With automatic reset, the
 * compare-exchange in TryConsume lets one waiter turn 1 into 0.
 */
#include "NamedEvent.h"

#include "LastError.h"
#include "NamedObjectFile.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

namespace {
constexpr std::string_view kKind = "event";
constexpr std::uint32_t kMagic = 0x4B455654;  // "KEVT"
// A whole page is mapped though only twelve bytes are used; Acquire sizes a fresh file to this and
// refuses a shorter existing one.
constexpr std::size_t kMappedSize = 4096;

// Passes the atomic's address to the futex system call as the word to wait or wake on.
long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* timeout) {
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, timeout, nullptr, 0);
}
}  // namespace

// The layout shared by every handle of one event. Zero-filled when fresh.
struct NamedEvent::Shared {  // laid out as three 32-bit words
    std::atomic<std::uint32_t> magic;
    std::atomic<std::uint32_t> manualReset;
    std::atomic<std::uint32_t> signalled;
};
static_assert(sizeof(NamedEvent::Shared) == 3 * sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

NamedEvent::NamedEvent(std::unique_ptr<NamedObjectFile> file, Shared* shared, std::string name)
    : mFile(std::move(file)), mShared(shared), mName(std::move(name)) {}

NamedEvent::~NamedEvent() { ::munmap(mShared, kMappedSize); }

NamedEvent::Shared* NamedEvent::MapShared(int fd) {
    void* view = ::mmap(nullptr, kMappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : static_cast<NamedEvent::Shared*>(view);
}

std::unique_ptr<NamedEvent> NamedEvent::Create(std::string_view name, bool manualReset, bool initialState,
                                               bool* existed) {
    bool wasThere = false;
    // The state is written while the object is still private to this call.
    const std::uint32_t initial[3] = {kMagic, manualReset ? 1u : 0u, initialState ? 1u : 0u};
    // Acquire calls this only for a fresh file after truncating it; a short write makes Acquire
    // fail.
    auto init = [&initial](int fd) { return ::pwrite(fd, initial, sizeof initial, 0) == sizeof initial; };
    auto file =
        NamedObjectFile::Acquire(name, kKind, NamedObjectFile::Mode::CreateOrOpen, kMappedSize, &wasThere, init);
    // existed is reported even when acquiring fails.
    if (existed) *existed = wasThere;
    if (!file) return nullptr;
    Shared* shared = MapShared(file->Fd());
    if (!shared) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(wasThere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(file), shared, std::string(name)));
}

std::unique_ptr<NamedEvent> NamedEvent::OpenExisting(std::string_view name) {
    auto file = NamedObjectFile::Acquire(name, kKind, NamedObjectFile::Mode::OpenExisting, kMappedSize, nullptr);
    if (!file) return nullptr;
    Shared* shared = MapShared(file->Fd());
    // A file whose first word is not kMagic, such as one still zero-filled, is refused as not
    // found.
    if (!shared || shared->magic.load(std::memory_order_acquire) != kMagic) {
        if (shared) ::munmap(shared, kMappedSize);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(file), shared, std::string(name)));
}

bool NamedEvent::Exists(std::string_view name) { return NamedObjectFile::Exists(name, kKind); }

bool NamedEvent::ManualReset() const { return mShared->manualReset.load() != 0; }

void NamedEvent::Set() {
    mShared->signalled.store(1);
    // Wake everybody; with automatic reset only one of them consumes the signal.
    Futex(&mShared->signalled, FUTEX_WAKE, INT_MAX, nullptr);
}

void NamedEvent::Reset() { mShared->signalled.store(0); }

bool NamedEvent::TryConsume() {
    // Manual reset: looking consumes nothing, so every waiter passes while the state stays 1.
    if (ManualReset()) return mShared->signalled.load() != 0;
    std::uint32_t expected = 1;
    // Automatic reset: only the caller whose exchange turns 1 into 0 gets true; the rest sleep
    // again.
    return mShared->signalled.compare_exchange_strong(expected, 0);
}

bool NamedEvent::Wait(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so wake-ups that lose the race only shorten later sleeps; e.g. a
    // 500 ms wait woken at 200 ms sleeps at most 300 ms more.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (TryConsume()) return true;
        auto left = deadline - Clock::now();
        // A zero timeout still makes one TryConsume attempt before returning false.
        if (left <= Clock::duration::zero()) return false;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // FUTEX_WAIT takes a relative time; e.g. 1.5 s left gives tv_sec 1 and tv_nsec 500000000.
        timespec ts {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // Sleeps only while the state is still "not signalled".
        Futex(&mShared->signalled, FUTEX_WAIT, 0, &ts);
    }
}

void NamedEvent::Wait() {
    while (!TryConsume()) Futex(&mShared->signalled, FUTEX_WAIT, 0, nullptr);
}

}  // namespace platform
