/*
 * Runs the "turnondur" timers, one thread each, sharing this object's mutex and condition
 * variable. A timer's thread waits until its deadline or until StopAll sets mStopping, and only a
 * timer that reached its deadline writes 0 to its variable. Threads that have finished are joined
 * lazily, on the next Start. ApplyVariableOperation turns an operation name into a change, applies
 * it through the variable store in one step, and starts a timer for "turnondur".
 */
#include "DurationTimers.h"

#include "VariableStore.h"

#include "common/Log.h"
#include "common/Xml.h"

#include <chrono>
#include <functional>
#include <stdexcept>

namespace tracker {

CDurationTimers::CDurationTimers(CVariableStore& store, common::CLog& log) : mStore(store), mLog(log) {}

// The threads capture `this`, so they are stopped and joined before the members they use are
// destroyed.
CDurationTimers::~CDurationTimers() { StopAll(); }

// Joins and removes each timer whose thread has set finished; the list therefore holds only
// pending or running timers.
void CDurationTimers::ReapFinished() {
    for (auto it = mTimers.begin(); it != mTimers.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();  // it has returned already; the join is immediate
            it = mTimers.erase(it);
        } else {
            ++it;
        }
    }
}

void CDurationTimers::Start(const std::string& variable, std::int32_t milliseconds) {
    std::lock_guard lock(mMutex);
    ReapFinished();
    // While StopAll is running, a new request is dropped and no thread is started.
    if (mStopping) return;
    auto timer = std::make_unique<Timer>();
    Timer* self = timer.get();
    // A negative duration counts as 0, so that timer expires at once: -5 gives a deadline of now.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    timer->thread = std::thread([this, self, variable, deadline] {
        std::unique_lock guard(mMutex);
        // The predicate makes this true only when mStopping was set before the deadline; on
        // timeout with mStopping false it is false and the variable is reset.
        const bool stopped = mStop.wait_until(guard, deadline, [this] { return mStopping; });
        if (!stopped) {
            // The lock is released while logging and writing the variable, so Start, Running and
            // other expiring timers are not held up by the store.
            guard.unlock();
            mLog.Write(0, "moduleTracker", "Setting internal variable %s back to 0 as the duration has expired",
                       variable.c_str());
            mStore.SetVariable(variable, 0);
            guard.lock();
        }
        // Set under the lock, because Running and ReapFinished read it under the same lock.
        self->finished = true;
    });
    mTimers.push_back(std::move(timer));
}

void CDurationTimers::StopAll() {
    std::list<std::unique_ptr<Timer>> timers;
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
        // The list is taken out under the lock and joined without it: the threads need mMutex to
        // wake and finish, so joining while holding it would never end.
        timers.swap(mTimers);
    }
    mStop.notify_all();
    for (auto& timer : timers) timer->thread.join();
    std::lock_guard lock(mMutex);
    // Cleared again, so timers can be started after a stop.
    mStopping = false;
}

std::size_t CDurationTimers::Running() const {
    std::lock_guard lock(mMutex);
    std::size_t running = 0;
    for (const auto& timer : mTimers) running += timer->finished ? 0 : 1;
    return running;
}

std::int32_t ApplyVariableOperation(CVariableStore& store, const std::string& variable, const std::string& operation,
                                    const std::string& value, CDurationTimers* timers) {
    // The value is parsed for every operation, including those that ignore it.
    const std::int32_t operand = xml::ParseDecimal(value);
    std::function<std::int32_t(std::int32_t)> change;
    if (operation == "set") {
        change = [operand](std::int32_t) { return operand; };
    } else if (operation == "increment") {
        change = [operand](std::int32_t current) {
            // The sum is taken on unsigned values and cast back, so it wraps rather than
            // overflowing: 2147483647 plus 1 gives -2147483648. Decrement wraps the same way.
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(current) + static_cast<std::uint32_t>(operand));
        };
    } else if (operation == "decrement") {
        change = [operand](std::int32_t current) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(current) - static_cast<std::uint32_t>(operand));
        };
    } else if (operation == "toggle") {
        // Any nonzero value becomes 0, and 0 becomes 1.
        change = [](std::int32_t current) { return current == 0 ? 1 : 0; };
    } else if (operation == "turnon" || operation == "turnondur") {
        change = [](std::int32_t) { return 1; };
    } else if (operation == "turnoff") {
        change = [](std::int32_t) { return 0; };
    } else {
        throw std::runtime_error("Invalid Operation");
    }
    // Read and write as one step: two boards (or an expiring timer) changing
    // the same variable must not lose each other's change.
    const std::int32_t next = store.ModifyVariable(variable, change);
    // The timer starts only after the value is stored; with no timers object, "turnondur" acts
    // like "turnon".
    if (operation == "turnondur" && timers) timers->Start(variable, operand);
    return next;
}

}  // namespace tracker
