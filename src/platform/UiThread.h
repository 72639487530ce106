#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Carries work from any thread to the program's GUI thread. The headless
// program runs the small loop here; the desktop program installs a
// dispatcher that hands each task to Qt's event loop. The owner (the
// application) creates one and passes it to whoever needs to post.
class UiThread {
public:
    using Task = std::function<void()>;
    using Dispatcher = std::function<void(Task)>;

    // The constructing thread becomes the GUI thread.
    UiThread();
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Queues `task` for the GUI thread. False once the loop is closed: work
    // posted while the program shuts down is dropped.
    bool Post(Task task);

    // Routes posted tasks to another loop (Qt). Tasks already queued move there.
    void SetDispatcher(Dispatcher dispatcher);

    // Runs queued tasks until Quit; returns the exit code given to Quit.
    int Run();
    // Ends Run from any thread.
    void Quit(int exitCode = 0);
    // Runs what is queued now without waiting; returns how many ran.
    std::size_t RunPending();
    // Drops queued tasks and refuses new ones.
    void Close();

    bool IsUiThread() const { return std::this_thread::get_id() == mThreadId; }

private:
    std::thread::id mThreadId;
    std::mutex mMutex;  // guards everything below
    std::condition_variable mWake;
    std::deque<Task> mQueue;
    Dispatcher mDispatcher;
    bool mQuit = false;
    bool mClosed = false;
    int mExitCode = 0;
};

}  // namespace platform
