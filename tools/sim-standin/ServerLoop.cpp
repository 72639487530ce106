/*
 * Runs every endpoint on one thread with poll. Each round rebuilds the descriptor list from the
 * endpoints, since connections come and go. The wake pipe's read end is always at index 0, and
 * owners records which endpoint each entry belongs to.
 */
#include "ServerLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace simstandin {

ServerLoop::ServerLoop() {
    // If the pipe cannot be made, both ends stay -1, Stop does nothing and Run returns false at
    // once.
    if (::pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) mWake[0] = mWake[1] = -1;
}

ServerLoop::~ServerLoop() {
    for (int fd : mWake) {
        if (fd >= 0) ::close(fd);
    }
}

void ServerLoop::Add(std::unique_ptr<IEndpoint> endpoint) { mEndpoints.push_back(std::move(endpoint)); }

void ServerLoop::Stop() {
    const char byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    if (mWake[1] >= 0 && ::write(mWake[1], &byte, 1) < 0) return;
}

bool ServerLoop::Run() {
    if (mWake[0] < 0) return false;
    std::vector<pollfd> fds;
    std::vector<IEndpoint*> owners;
    std::vector<int> collected;
    for (;;) {
        fds.assign(1, pollfd {mWake[0], POLLIN, 0});
        owners.assign(1, nullptr);
        for (const auto& endpoint : mEndpoints) {
            collected.clear();
            endpoint->CollectFds(collected);
            for (int fd : collected) {
                fds.push_back(pollfd {fd, POLLIN, 0});
                owners.push_back(endpoint.get());
            }
        }
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        // The wake pipe is tested first, so a stop wins over input ready in the same round; its
        // byte is never read, so a later Run would also return at once.
        if (fds[0].revents != 0) return true;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            // revents also reports hang-up and errors, so a closed peer reaches OnReadable as
            // well.
            if (fds[i].revents != 0) owners[i]->OnReadable(fds[i].fd);
        }
    }
}

}  // namespace simstandin
