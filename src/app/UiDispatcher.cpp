#include "UiDispatcher.h"

#include "platform/UiThread.h"

#include <QMetaObject>
#include <QObject>

namespace app {

UiDispatcher::UiDispatcher(platform::UiThread& ui) : mUi(ui), mTarget(std::make_shared<Target>()) {
    mTarget->receiver = new QObject();
    // The poster may be on any thread; the receiver lives on this (the GUI)
    // thread, so the queued call runs here.
    mUi.SetDispatcher([target = mTarget](platform::UiThread::Task task) {
        std::lock_guard lock(target->mutex);
        if (!target->receiver) return;
        QMetaObject::invokeMethod(target->receiver, std::move(task), Qt::QueuedConnection);
    });
}

UiDispatcher::~UiDispatcher() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(mTarget->mutex);
        receiver = mTarget->receiver;
        mTarget->receiver = nullptr;
    }
    delete receiver;  // Qt drops the events still queued for it
}

}  // namespace app
