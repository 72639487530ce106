#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// What a processor fault left behind, in the terms the rest of the system
// logs: the platform's exception code, the faulting instruction, and the
// access-violation parameters (read/write indicator, data address).
struct FaultRecord {
    std::uint32_t code = 0;
    const void* address = nullptr;
    std::uint32_t parameterCount = 0;
    std::uintptr_t parameters[2] = {};
    int signal = 0;
};

constexpr std::uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr std::uint32_t EXCEPTION_STACK_OVERFLOW = 0xC00000FD;

// Runs `call` on the calling thread. When it raises SIGSEGV or SIGBUS the call
// is abandoned at that point, `fault` is filled and the result is false; true
// when it ran to its end. The abandoned frames are not unwound, so a guarded
// call must not hold locks or own memory across the code that may fault (see
// PassFaultOn). Guards nest; the signal handler runs on an alternate stack so
// that a stack overflow is caught too. A fault outside any guard behaves as if
// there were no guard.
bool CallGuarded(const std::function<void()>& call, FaultRecord& fault);

// For code that guards a small region itself so that it can release its locks
// after a fault: hands the fault to the enclosing guard of this thread, which
// then returns false with it once its call returns. Without an enclosing
// guard the process ends with the fault's signal, as an unguarded fault would.
void PassFaultOn(const FaultRecord& fault);

}  // namespace platform
