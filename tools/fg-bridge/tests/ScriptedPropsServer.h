#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fgbridge::test {

// A property server that speaks FlightGear's telnet protocol on 127.0.0.1,
// holding a property tree the test scripts: prompt mode by default ("/> "
// after each answer, "PATH = 'value' (type)" for get), bare values after
// "data", set creating nodes, "run pause" toggling /sim/freeze/master, and
// subscriptions refused as for tied properties. In data mode a property that
// does not exist is answered with an empty line, as FlightGear 2020.3 does.
class ScriptedPropsServer {
public:
    using OnSet = std::function<void(const std::string& path, const std::string& value)>;

    ScriptedPropsServer();
    ~ScriptedPropsServer();
    ScriptedPropsServer(const ScriptedPropsServer&) = delete;
    ScriptedPropsServer& operator=(const ScriptedPropsServer&) = delete;

    // Listens on `port` (0: any free port); false when it cannot.
    bool Start(std::uint16_t port = 0);
    // Closes the listener and every connection, as a simulator that quits.
    void Stop();
    std::uint16_t Port() const { return mPort; }

    // The simulator changing a property by itself.
    void Set(const std::string& path, const std::string& value);
    void Remove(const std::string& path);
    std::optional<std::string> Get(const std::string& path) const;
    // Waits until the property holds `value`; false on time-out.
    bool WaitFor(const std::string& path, const std::string& value, std::chrono::milliseconds timeout) const;
    // Called on the server thread for every set a client sends.
    void SetOnSet(OnSet onSet);

    std::vector<std::string> Commands() const;  // "run" commands received, in order
    std::uint64_t Gets() const;                  // get requests answered
    std::size_t Connections() const;            // open client connections

private:
    struct Client {
        int fd = -1;
        bool dataMode = false;
        std::string input;
        std::string output;  // answers not yet sent
    };

    void Run();
    // False when the client asked to quit.
    bool Execute(Client& client, const std::string& line);
    static std::string Canonical(const std::string& path);

    int mListenFd = -1;
    int mWake[2] = {-1, -1};
    std::uint16_t mPort = 0;
    std::thread mThread;
    std::vector<Client> mClients;  // server thread only

    mutable std::mutex mLock;  // guards everything below
    mutable std::condition_variable mChanged;
    std::map<std::string, std::string> mTree;
    std::vector<std::string> mCommands;
    std::uint64_t mGets = 0;
    std::size_t mConnections = 0;
    OnSet mOnSet;
};

}  // namespace fgbridge::test
