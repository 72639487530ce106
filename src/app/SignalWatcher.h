#pragma once

#include <functional>
#include <thread>

namespace app {

// Turns SIGINT and SIGTERM into a call on a thread of its own. Construct it
// before any other thread starts so that every thread inherits the blocked
// signal mask.
class SignalWatcher {
public:
    explicit SignalWatcher(std::function<void(int signal)> onSignal);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    std::function<void(int)> mOnSignal;
    std::thread mThread;
};

}  // namespace app
