#pragma once

#include "ServerLoop.h"
#include "UnixSocket.h"

#include <filesystem>
#include <memory>
#include <string>

namespace simstandin {

class SimState;

// The control socket's file name in the runtime folder.
constexpr const char* kControlSocketName = "ksv-sim.control";

// Where the command-line tool reaches the running server: one text command
// per connection ("get 0x0BC0 Word"), answered with "ok" or "error <reason>"
// on the first line and the result after it; the server then closes.
class ControlEndpoint : public IEndpoint {
public:
    static std::unique_ptr<ControlEndpoint> Create(SimState& state, std::string* error);

    void CollectFds(std::vector<int>& fds) const override;
    void OnReadable(int fd) override;

    // Runs one command line against the state; the reply text as sent.
    static std::string Execute(SimState& state, const std::string& line);

private:
    ControlEndpoint(SimState& state, ListeningSocket listener) : mState(state), mListener(std::move(listener)) {}
    void Serve(Socket connection);

    SimState& mState;
    ListeningSocket mListener;
};

// The control socket of the server for the current runtime folder.
std::filesystem::path ControlSocketPath();

// Sends one command to the running server. False with a reason when no
// server answers; otherwise the reply as the server sent it.
bool SendControlCommand(const std::string& line, std::string* reply, std::string* error);

}  // namespace simstandin
