/*
 * Tests CallGuarded and PassFaultOn by touching a page mapped with no access rights, so every
 * fault has a known address to compare with the FaultRecord. The cases check that a faulting call
 * returns false without resuming, that guards can be reused and nested, and that they work on any
 * thread. They also check that a fault outside any guard still ends the process and that runaway
 * recursion is reported with the stack-overflow code.
 */
#include "platform/FaultGuard.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <thread>

namespace {

// A page that faults on every access.
class FaultingPage {
public:
    FaultingPage() {
        // PROT_NONE makes every read or write of the page fault, at an address known in advance.
        mPage = ::mmap(nullptr, Size(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    ~FaultingPage() { ::munmap(mPage, Size()); }
    // volatile keeps the compiler from dropping the reads and writes the tests need to fault.
    volatile int* Address() const { return static_cast<volatile int*>(mPage); }

private:
    static std::size_t Size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
    void* mPage;
};

TEST(FaultGuard, AccessFaultBecomesAFailureWithItsRecord) {
    FaultingPage page;
    struct Case {
        const char* what;
        bool write;
    };
    // Both a read and a write are tried so that the record's first parameter can be checked for
    // each kind of access.
    for (const Case c : {Case{"read", false}, Case{"write", true}}) {
        platform::FaultRecord fault;
        bool after = false;
        const bool ran = platform::CallGuarded(
            [&] {
                if (c.write) {
                    *page.Address() = 1;
                } else {
                    [[maybe_unused]] int value = *page.Address();
                }
                // after stays false only if the guard leaves the lambda at the faulting access and
                // never resumes it.
                after = true;
            },
            fault);
        EXPECT_FALSE(ran) << c.what;
        EXPECT_FALSE(after) << c.what;
        EXPECT_EQ(fault.code, platform::EXCEPTION_ACCESS_VIOLATION) << c.what;
        EXPECT_EQ(fault.parameterCount, 2u);
        // The second parameter must hold the faulting data address, the page's own address, on
        // every architecture.
        EXPECT_EQ(fault.parameters[1], reinterpret_cast<std::uintptr_t>(page.Address())) << c.what;
#if defined(__x86_64__)
        // On x86-64 the first parameter tells a write (1) from a read (0), and fault.address must
        // be filled in as well.
        EXPECT_EQ(fault.parameters[0], c.write ? 1u : 0u) << c.what;
        EXPECT_NE(fault.address, nullptr);
#endif
    }
}

TEST(FaultGuard, CallWithoutFaultRunsToItsEndAndGuardsAgainAfterAFault) {
    FaultingPage page;
    platform::FaultRecord fault;
    int runs = 0;
    EXPECT_TRUE(platform::CallGuarded([&] { ++runs; }, fault));
    EXPECT_FALSE(platform::CallGuarded([&] { *page.Address() = 2; }, fault));
    // A second fault right after the first shows that the guard is armed again on each call, not
    // used up by the first fault.
    EXPECT_FALSE(platform::CallGuarded([&] { *page.Address() = 3; }, fault)) << "the second fault was not caught";
    EXPECT_TRUE(platform::CallGuarded([&] { ++runs; }, fault));
    EXPECT_EQ(runs, 2);
}

TEST(FaultGuard, InnerGuardPassesTheFaultToTheOuterOneAfterItsCleanUp) {
    FaultingPage page;
    platform::FaultRecord outerFault;
    bool cleanedUp = false;
    const bool ran = platform::CallGuarded(
        [&] {
            platform::FaultRecord innerFault;
            if (!platform::CallGuarded([&] { *page.Address() = 4; }, innerFault)) {
                cleanedUp = true;
                // The inner guard catches the fault first; the lambda does its clean-up and then
                // hands the same record on, which must end the outer call carrying the inner
                // fault's address.
                platform::PassFaultOn(innerFault);
            }
        },
        outerFault);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(cleanedUp);
    EXPECT_EQ(outerFault.parameters[1], reinterpret_cast<std::uintptr_t>(page.Address()));
}

TEST(FaultGuard, GuardsAreKeptPerThread) {
    FaultingPage page;
    bool caught = false;
    std::thread other([&] {
        platform::FaultRecord fault;
        // The fault happens on a new thread, so the guard must work there as it does on the test
        // thread.
        caught = !platform::CallGuarded([&] { *page.Address() = 5; }, fault);
    });
    other.join();
    EXPECT_TRUE(caught);
}

TEST(FaultGuardDeathTest, FaultOutsideAnyGuardStillEndsTheProcess) {
    // The threadsafe style re-runs the test binary in the child instead of only forking, so the
    // child does not start from a copy of other threads' state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty CallGuarded installs the fault handlers first, so the death shows they do not
    // swallow a fault outside any guard; the empty pattern accepts any output.
    EXPECT_DEATH(
        {
            FaultingPage page;
            platform::FaultRecord fault;
            platform::CallGuarded([] {}, fault);  // handlers installed
            *page.Address() = 6;
        },
        "");
}

}  // namespace

namespace {

// Recurses until `limit`, which is far beyond any stack.
int Recurse(int depth, int limit) {
    // A 1 KiB volatile frame per call grows the stack quickly and cannot be optimised away.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth >= limit) return frame[0];
    // Adding frame[0] after the call keeps each frame alive until its callee returns.
    return Recurse(depth + 1, limit) + frame[0];  // not a tail call
}

TEST(FaultGuard, StackOverflowIsCaughtAsSuch) {
    platform::FaultRecord fault;
    bool caught = false;
    // The recursion runs on its own thread; 1 << 30 levels of at least 1 KiB each would need over
    // 1 TiB of stack.
    std::thread deep([&] { caught = !platform::CallGuarded([] { Recurse(0, 1 << 30); }, fault); });
    deep.join();
    EXPECT_TRUE(caught);
    // The overflow must be reported with its own code, not as the access violation the other tests
    // see.
    EXPECT_EQ(fault.code, platform::EXCEPTION_STACK_OVERFLOW);
}

}  // namespace
