#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace frame {

// One thread that runs posted work in the order it was posted. The frame
// does everything that talks to a board or to the simulator here (opening
// and closing the controllers, the LED test, switching an identified port
// off), so the GUI thread never waits on either, and all of it happens one
// piece after the other.
class JobThread {
public:
    using Job = std::function<void()>;

    JobThread();
    // Stop().
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Queues `job`; false once stopped (the job is dropped).
    bool Post(Job job);
    // Returns when nothing is queued or running. Not from the job thread itself.
    void WaitIdle();
    // Lets the running job finish, drops the queued ones and joins.
    void Stop();

    bool IsJobThread() const { return std::this_thread::get_id() == mThread.get_id(); }
    // Processor time the job thread has used so far (measurements).
    double CpuSeconds();

private:
    void Run();

    std::mutex mMutex;  // guards mQueue, mBusy and mStopping
    std::condition_variable mWake;  // work queued or stopping
    std::condition_variable mIdle;  // the queue ran dry
    std::deque<Job> mQueue;
    bool mBusy = false;
    bool mStopping = false;
    std::thread mThread;
};

}  // namespace frame
