#pragma once

#include <QObject>

#include <functional>

namespace app {

// Runs calls made on other threads on the thread this object lives on. Each
// call travels inside one posted event, made by the posting thread and then
// owned by this one, so the two threads share nothing (a queued functor is
// shared through its reference count). Calls still queued when the object
// goes are dropped with it.
class CPostedCalls : public QObject {
public:
    explicit CPostedCalls(QObject* parent) : QObject(parent) {}

    // Any thread.
    void Post(std::function<void()> call);

protected:
    void customEvent(QEvent* event) override;
};

}  // namespace app
