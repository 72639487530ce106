/*
 * Turns SIGSEGV and SIGBUS on the calling thread into a false return from CallGuarded. The first
 * CallGuarded installs one process-wide handler and prepares this thread's stack bounds and
 * alternate stack. It then pushes a GuardFrame onto a thread-local chain before running the call.
 * OnFault fills the innermost frame's record and siglongjmps back into that frame's CallGuarded;
 * with no frame it hands the signal to the handler that was installed before. PassFaultOn copies
 * an inner region's record into the next frame out.
 */
#include "FaultGuard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// A data address within 64 KiB either side of the stack's low end counts as overflow; e.g. with
// stackLow 0x70000000, addresses 0x6FFF0000 through 0x7000FFFF qualify and 0x70010000 does not.
constexpr std::uintptr_t kStackOverflowSlack = 64 * 1024;

// Lives on CallGuarded's own stack; outer is the enclosing guard, restored into tInnermost on both
// the normal and the jump path.
struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer = nullptr;
    FaultRecord fault;
    // Set by PassFaultOn from a nested region, so a call that returns normally still reports
    // failure with the passed record.
    bool passedOn = false;
};

// The innermost guard of this thread; the signal handler jumps to it.
thread_local GuardFrame* tInnermost = nullptr;

// Per thread: the lowest address of the thread's stack (to tell a stack
// overflow from other faults) and an alternate signal stack of our own.
struct ThreadFaultState {
    std::uintptr_t stackLow = 0;
    std::unique_ptr<char[]> altStack;
    bool prepared = false;

    // Runs its body once per thread. An alternate stack is installed only when the thread has
    // none, so one set up by other code is left in place.
    void Prepare() {
        if (prepared) return;
        prepared = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* low = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &low, &size) == 0) stackLow = reinterpret_cast<std::uintptr_t>(low);
            pthread_attr_destroy(&attr);
        }
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
            const std::size_t size = 64 * 1024;
            altStack = std::make_unique<char[]>(size);
            stack_t ours{};
            ours.ss_sp = altStack.get();
            ours.ss_size = size;
            // On failure the buffer is dropped, so the destructor does not disable a stack that
            // was never installed.
            if (sigaltstack(&ours, nullptr) != 0) altStack.reset();
        }
    }

    ~ThreadFaultState() {
        if (!altStack) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
};

thread_local ThreadFaultState tState;

struct sigaction gPrevious[2];  // the handlers in place before ours (SIGSEGV, SIGBUS)
std::once_flag gInstalled;

int SlotOf(int sig) { return sig == SIGSEGV ? 0 : 1; }

void FillRecord(FaultRecord& record, int sig, const siginfo_t* info, const void* context) {
    const auto dataAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const bool overflow = tState.stackLow != 0 && dataAddress < tState.stackLow + kStackOverflowSlack &&
                          dataAddress + kStackOverflowSlack >= tState.stackLow;
    record.code = overflow ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
    record.signal = sig;
    record.parameterCount = 2;
    record.parameters[1] = dataAddress;
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    record.address = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
    record.parameters[0] = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 1 : 0;  // page-fault error code: write
#else
    (void)context;
    record.address = nullptr;
    record.parameters[0] = 0;
#endif
}

void OnFault(int sig, siginfo_t* info, void* context) {
    GuardFrame* frame = tInnermost;
    if (frame != nullptr) {
        FillRecord(frame->fault, sig, info, context);
        // Leaves the handler and resumes in the sigsetjmp of CallGuarded, which saved the signal
        // mask and so gets it restored.
        siglongjmp(frame->jump, 1);
    }
    // Not ours: behave as whoever was there before us.
    const struct sigaction& previous = gPrevious[SlotOf(sig)];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
        previous.sa_handler(sig);
        return;
    }
    // Returning re-runs the faulting instruction, which now ends the process.
    signal(sig, SIG_DFL);
}

void InstallHandlers() {
    struct sigaction action{};
    action.sa_sigaction = &OnFault;
    // SA_ONSTACK runs the handler on the alternate stack, which still works when the thread's own
    // stack is exhausted; SA_NODEFER keeps the signal deliverable while a handler has not
    // returned.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &gPrevious[0]);
    sigaction(SIGBUS, &action, &gPrevious[1]);
}

}  // namespace

bool CallGuarded(const std::function<void()>& call, FaultRecord& fault) {
    std::call_once(gInstalled, InstallHandlers);
    tState.Prepare();

    GuardFrame frame;
    frame.outer = tInnermost;
    // Returns 0 when first called and 1 when OnFault jumps back here.
    if (sigsetjmp(frame.jump, 1) == 0) {
        // The frame is published only after sigsetjmp has armed it, so a fault before this point
        // goes to the outer guard.
        tInnermost = &frame;
        call();
        tInnermost = frame.outer;
        if (!frame.passedOn) return true;
    } else {
        tInnermost = frame.outer;
    }
    fault = frame.fault;
    return false;
}

void PassFaultOn(const FaultRecord& fault) {
    GuardFrame* outer = tInnermost;
    if (outer != nullptr) {
        outer->fault = fault;
        outer->passedOn = true;
        return;
    }
    // A record without a signal number ends the process as SIGSEGV.
    const int sig = fault.signal != 0 ? fault.signal : SIGSEGV;
    signal(sig, SIG_DFL);
    raise(sig);
    // Reached only if raising the signal did not end the process.
    std::abort();
}

}  // namespace platform
