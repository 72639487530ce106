#include "PostedCalls.h"

#include <QCoreApplication>
#include <QEvent>

namespace app {

namespace {

struct CallEvent : QEvent {
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 17);
    explicit CallEvent(std::function<void()> function) : QEvent(kType), call(std::move(function)) {}
    std::function<void()> call;
};

}  // namespace

void CPostedCalls::Post(std::function<void()> call) {
    QCoreApplication::postEvent(this, new CallEvent(std::move(call)));
}

void CPostedCalls::customEvent(QEvent* event) {
    if (event->type() == CallEvent::kType) {
        static_cast<CallEvent*>(event)->call();
        return;
    }
    QObject::customEvent(event);
}

}  // namespace app
