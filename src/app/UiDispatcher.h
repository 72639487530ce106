#pragma once

#include "platform/UiThread.h"

#include <deque>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace app {

// Hands the tasks posted to a UiThread to Qt's event loop. Construct it on
// the GUI thread once the QApplication exists. Posted tasks wait in a queue
// of ours and an eventfd wakes the loop, so nothing Qt owns crosses threads.
// Once it is gone, queued tasks are dropped and new ones are refused.
class UiDispatcher {
public:
    explicit UiDispatcher(platform::UiThread& ui);
    ~UiDispatcher();
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

private:
    struct Queue {
        std::mutex mutex;  // guards tasks, closed, and posters' use of wakeFd
        std::deque<platform::UiThread::Task> tasks;
        bool closed = false;
        int wakeFd = -1;
    };

    void RunQueued();

    platform::UiThread& mUi;
    std::shared_ptr<Queue> mQueue;  // shared with the dispatcher the UiThread keeps
    std::unique_ptr<QSocketNotifier> mNotifier;
};

}  // namespace app
