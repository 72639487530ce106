#pragma once

#include <memory>
#include <mutex>

class QObject;

namespace platform {
class UiThread;
}

namespace app {

// Hands the tasks posted to a UiThread to Qt's event loop. Construct it on
// the GUI thread once the QApplication exists. After it is gone, tasks still
// queued in Qt are dropped with their receiver, and new ones are dropped too.
class UiDispatcher {
public:
    explicit UiDispatcher(platform::UiThread& ui);
    ~UiDispatcher();
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

private:
    struct Target {
        std::mutex mutex;  // guards receiver: a poster holds it while it queues a task
        QObject* receiver = nullptr;
    };

    platform::UiThread& mUi;
    std::shared_ptr<Target> mTarget;
};

}  // namespace app
