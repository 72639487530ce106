#include "SignalWatcher.h"

#include <pthread.h>
#include <csignal>

namespace app {

namespace {
// SIGUSR2 only ends the watcher when the program stops by itself.
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR2);
    return set;
}
}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : mOnSignal(std::move(onSignal)) {
    sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    mThread = std::thread([this, set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            if (signal == SIGUSR2) return;
            mOnSignal(signal);
        }
    });
}

SignalWatcher::~SignalWatcher() {
    pthread_kill(mThread.native_handle(), SIGUSR2);
    mThread.join();
}

}  // namespace app
