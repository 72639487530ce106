#include "UiDispatcher.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace app {

UiDispatcher::UiDispatcher(platform::UiThread& ui) : mUi(ui), mQueue(std::make_shared<Queue>()) {
    mQueue->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mQueue->wakeFd >= 0) {
        mNotifier = std::make_unique<QSocketNotifier>(mQueue->wakeFd, QSocketNotifier::Read);
        QObject::connect(mNotifier.get(), &QSocketNotifier::activated, [this] { RunQueued(); });
    }
    mUi.SetDispatcher([queue = mQueue](platform::UiThread::Task task) {
        std::lock_guard lock(queue->mutex);
        if (queue->closed || queue->wakeFd < 0) return;
        queue->tasks.push_back(std::move(task));
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(queue->wakeFd, &one, sizeof one);
    });
}

UiDispatcher::~UiDispatcher() {
    std::deque<platform::UiThread::Task> dropped;
    {
        std::lock_guard lock(mQueue->mutex);
        mQueue->closed = true;
        dropped.swap(mQueue->tasks);
    }
    mNotifier.reset();
    if (mQueue->wakeFd >= 0) ::close(mQueue->wakeFd);
    // `dropped` goes here, outside the lock: a task's captures may post again.
}

void UiDispatcher::RunQueued() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t got = ::read(mQueue->wakeFd, &count, sizeof count);
    std::deque<platform::UiThread::Task> ready;
    {
        std::lock_guard lock(mQueue->mutex);
        ready.swap(mQueue->tasks);
    }
    for (auto& task : ready) task();
}

}  // namespace app
