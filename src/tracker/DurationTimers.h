#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace common {
class CLog;
}

namespace tracker {

class CVariableStore;

// The timers of "turnondur": each sets its variable back to 0 when its
// duration has passed, unless the owner stops them first (the variable then
// keeps its value). One set per module tracker.
class CDurationTimers {
public:
    CDurationTimers(CVariableStore& store, common::CLog& log);
    ~CDurationTimers();  // stops every timer still running
    CDurationTimers(const CDurationTimers&) = delete;
    CDurationTimers& operator=(const CDurationTimers&) = delete;

    void Start(const std::string& variable, std::int32_t milliseconds);
    void StopAll();
    std::size_t Running() const;

private:
    struct Timer {
        std::thread thread;
        bool finished = false;
    };
    void ReapFinished();  // caller holds mMutex

    CVariableStore& mStore;
    common::CLog& mLog;
    mutable std::mutex mMutex;  // guards mTimers, mStopping and each Timer's finished flag
    std::condition_variable mStop;
    bool mStopping = false;
    std::list<std::unique_ptr<Timer>> mTimers;
};

// Runs an internal-variable input operation ("set", "increment",
// "decrement", "toggle", "turnon", "turnoff", "turnondur") and returns the
// new value. Any other operation throws std::runtime_error("Invalid Operation")
// and stores nothing.
std::int32_t ApplyVariableOperation(CVariableStore& store, const std::string& variable, const std::string& operation,
                                    const std::string& value, CDurationTimers* timers);

}  // namespace tracker
