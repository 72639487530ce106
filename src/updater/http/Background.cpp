#include "Background.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <thread>

namespace http {

void RunWhilePumping(const std::function<void()>& work) {
    if (QCoreApplication::instance() == nullptr) {
        work();
        return;
    }
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so it lands once the loop below runs, however quick the work was.
        // By name rather than with a functor: the call object then lives inside
        // the event alone, not shared between this thread and the loop's.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

}  // namespace http
