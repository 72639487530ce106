/*
 * Moves tasks from any thread to the thread that built the object, either through its own queue,
 * drained by Run or RunPending, or by handing each task to an installed dispatcher. One mutex
 * guards the queue, the dispatcher, both flags and the exit code, and the condition variable wakes
 * Run on a new task or on Quit. Tasks are always run with the mutex released, so a task may post
 * more work or call Quit itself.
 */
#include "UiThread.h"

namespace platform {

UiThread::UiThread() : mThreadId(std::this_thread::get_id()) {}

UiThread::~UiThread() { Close(); }

bool UiThread::Post(Task task) {
    Dispatcher dispatcher;
    {
        std::lock_guard lock(mMutex);
        if (mClosed) return false;
        if (!mDispatcher) {
            mQueue.push_back(std::move(task));
            mWake.notify_one();
            return true;
        }
        // The dispatcher is copied under the lock and called after it is released, so a dispatcher
        // that posts again does not re-enter mMutex.
        dispatcher = mDispatcher;
    }
    dispatcher(std::move(task));
    return true;
}

void UiThread::SetDispatcher(Dispatcher dispatcher) {
    std::deque<Task> pending;
    {
        std::lock_guard lock(mMutex);
        mDispatcher = std::move(dispatcher);
        // Queued tasks move only when a non-empty dispatcher is installed; clearing the dispatcher
        // leaves the queue alone, and later posts queue again.
        if (mDispatcher) pending.swap(mQueue);
    }
    for (auto& task : pending) mDispatcher(std::move(task));
}

int UiThread::Run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mQuit || !mQueue.empty(); });
        // Quit wins over queued tasks: whatever is still queued waits for a later Run or
        // RunPending.
        if (mQuit) break;
        Task task = std::move(mQueue.front());
        mQueue.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
    // Resetting mQuit lets a later Run wait again instead of returning at once.
    mQuit = false;
    return mExitCode;
}

void UiThread::Quit(int exitCode) {
    std::lock_guard lock(mMutex);
    mExitCode = exitCode;
    mQuit = true;
    mWake.notify_all();
}

std::size_t UiThread::RunPending() {
    std::deque<Task> ready;
    {
        std::lock_guard lock(mMutex);
        ready.swap(mQueue);
    }
    // Tasks posted while these run land in the emptied mQueue for the next call, so the count
    // covers only what was queued at the swap.
    for (auto& task : ready) task();
    return ready.size();
}

void UiThread::Close() {
    std::lock_guard lock(mMutex);
    mClosed = true;
    mQueue.clear();
}

}  // namespace platform
