#pragma once

#include <memory>
#include <vector>

namespace simstandin {

// One protocol the stand-in serves (FSUIPC, the control commands, and later
// SimConnect): it owns its listening socket and connections and tells the
// loop which descriptors to watch. Endpoints run on the loop's one thread,
// so the simulator state they share needs no lock.
class IEndpoint {
public:
    virtual ~IEndpoint() = default;
    // Adds the descriptors this endpoint waits on for input.
    virtual void CollectFds(std::vector<int>& fds) const = 0;
    // One of its descriptors is readable or hung up. A descriptor it no longer
    // owns (closed earlier in the same round) must be ignored.
    virtual void OnReadable(int fd) = 0;
};

// Waits on every endpoint's descriptors and hands each ready one to its owner.
class ServerLoop {
public:
    ServerLoop();
    ~ServerLoop();
    ServerLoop(const ServerLoop&) = delete;
    ServerLoop& operator=(const ServerLoop&) = delete;

    void Add(std::unique_ptr<IEndpoint> endpoint);
    // Runs until Stop; false when the loop could not wait.
    bool Run();
    // Safe to call from a signal handler.
    void Stop();

private:
    std::vector<std::unique_ptr<IEndpoint>> mEndpoints;
    int mWake[2] = {-1, -1};  // self-pipe that ends the wait
};

}  // namespace simstandin
