/*
 * Runs posted jobs one at a time on a single worker thread. Post appends to the queue under the
 * mutex and wakes Run, which takes jobs from the front and releases the lock while each one
 * executes. WaitIdle blocks on mIdle, and Stop and the loop both end through mStopping.
 */
#include "JobThread.h"

#include <pthread.h>
#include <time.h>

namespace frame {

// mThread is the last member, so the mutex, queue and flags exist before Run starts.
JobThread::JobThread() : mThread([this] { Run(); }) {}

JobThread::~JobThread() { Stop(); }

bool JobThread::Post(Job job) {
    {
        std::lock_guard lock(mMutex);
        if (mStopping) return false;
        mQueue.push_back(std::move(job));
    }
    mWake.notify_one();
    return true;
}

void JobThread::WaitIdle() {
    std::unique_lock lock(mMutex);
    mIdle.wait(lock, [this] { return (mQueue.empty() && !mBusy) || mStopping; });
}

void JobThread::Stop() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
        mQueue.clear();
    }
    mWake.notify_all();
    mIdle.notify_all();
    // A thread cannot join itself, so a Stop called from inside a job only sets the flag and
    // returns.
    if (mThread.joinable() && !IsJobThread()) mThread.join();
}

double JobThread::CpuSeconds() {
    clockid_t clock {};
    timespec used {};
    if (!mThread.joinable() || ::pthread_getcpuclockid(mThread.native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &used) != 0) {
        return 0;
    }
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

void JobThread::Run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return !mQueue.empty() || mStopping; });
        if (mStopping) break;
        Job job = std::move(mQueue.front());
        mQueue.pop_front();
        mBusy = true;
        // Unlocked while the job runs, so Post and WaitIdle are not held up by it.
        lock.unlock();
        job();
        job = nullptr;  // whatever it captured goes before the idle news
        lock.lock();
        mBusy = false;
        if (mQueue.empty()) mIdle.notify_all();
    }
    mBusy = false;
    mIdle.notify_all();
}

}  // namespace frame
