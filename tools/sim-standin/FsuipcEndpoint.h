#pragma once

#include "ServerLoop.h"
#include "UnixSocket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class NamedSharedMemory;
}

namespace simstandin {

class SimState;

// Serves FSUIPC batches: a client sends the name of its request area over the
// socket named after the server window class; the endpoint serves the records
// in that shared memory and answers with the reply value (docs/fsuipc-protocol.md).
class FsuipcEndpoint : public IEndpoint {
public:
    // Listens as "UIPCMAIN" (or "FS98MAIN") in the runtime folder.
    static std::unique_ptr<FsuipcEndpoint> Create(SimState& state, const std::string& windowClass,
                                                  std::string* error);
    ~FsuipcEndpoint() override;

    void CollectFds(std::vector<int>& fds) const override;
    void OnReadable(int fd) override;

    const std::string& SocketPath() const;

private:
    struct Connection {
        Socket socket;
        std::string mappingName;
        std::unique_ptr<platform::NamedSharedMemory> mapping;  // the client's request area, kept between batches
    };

    FsuipcEndpoint(SimState& state, ListeningSocket listener);
    void Accept();
    // False when the connection has to be dropped.
    bool Receive(Connection& connection);
    bool ServeFrame(Connection& connection, const std::uint8_t* frame, std::size_t size);
    // `positions`: the batch's records, walked once for both.
    void ServeBatch(std::uint8_t* area, const std::vector<std::size_t>& positions);
    void InjectFault(std::uint8_t* area, const std::vector<std::size_t>& positions);

    SimState& mState;
    ListeningSocket mListener;
    std::string mSocketPath;
    std::map<int, Connection> mConnections;  // by descriptor
};

}  // namespace simstandin
