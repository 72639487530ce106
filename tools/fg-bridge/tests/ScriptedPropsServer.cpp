/*
 * Runs a loopback TCP server on its own thread that answers FlightGear-style telnet lines from a
 * shared property tree. Start binds the listener, opens a wake pipe and starts Run. Run polls the
 * pipe, the listener and every client and splits received bytes into lines. Execute appends each
 * answer to the client's output, which is sent once per receive. The tree, command log, counters
 * and set callback are shared with the test thread under mLock, and mChanged wakes WaitFor on each
 * write. Stop writes to the pipe, joins the thread, then closes every socket; the destructor calls
 * it.
 */
#include "ScriptedPropsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace fgbridge::test {

namespace {

// Sends all of text, retrying after EINTR and, on EAGAIN, waiting up to a second for room before
// trying again. MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. On
// any other error, or a zero return, the rest of the text is dropped.
void SendText(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t done = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) {
            if (done < 0 && errno == EINTR) continue;
            if (done < 0 && errno == EAGAIN) {
                pollfd waiting {fd, POLLOUT, 0};
                ::poll(&waiting, 1, 1000);
                continue;
            }
            return;
        }
        sent += static_cast<std::size_t>(done);
    }
}

// Splits on any run of white space, so a value containing spaces arrives as extra tokens and "set
// /a b c" matches no command.
std::vector<std::string> Tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    return tokens;
}

}  // namespace

ScriptedPropsServer::ScriptedPropsServer() = default;

ScriptedPropsServer::~ScriptedPropsServer() { Stop(); }

// Appends "[0]" to each path part that has no index and drops empty parts. Thus
// "/controls/gear//gear-down" and "controls/gear/gear-down" both become
// "/controls[0]/gear[0]/gear-down[0]", while "engines[1]" stays as written. An empty path gives an
// empty key.
std::string ScriptedPropsServer::Canonical(const std::string& path) {
    // FlightGear reads "gear" as "gear[0]".
    std::string result;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) result += "/" + part + (part.find('[') == std::string::npos ? "[0]" : "");
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return result;
}

bool ScriptedPropsServer::Start(std::uint16_t port) {
    // The listener is non-blocking so that accept4 after a poll wake-up never waits.
    mListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (mListenFd < 0) return false;
    const int one = 1;
    ::setsockopt(mListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname then reads back the one chosen, which
    // is what Port returns.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If any of these steps fails, the listener is closed and the server stays unstarted, with
    // mPort unchanged.
    if (::bind(mListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(mListenFd, 16) != 0 ||
        ::getsockname(mListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(mListenFd);
        mListenFd = -1;
        return false;
    }
    mPort = ntohs(address.sin_port);
    // The thread starts last, once mPort and all descriptors are in place, since Run reads them
    // without the lock.
    mThread = std::thread([this] { Run(); });
    return true;
}

void ScriptedPropsServer::Stop() {
    if (mThread.joinable()) {
        const char byte = 1;
        // One byte on the wake pipe makes Run's poll return and Run exit. The join must finish
        // before the client descriptors are closed, because mClients belongs to the server thread.
        [[maybe_unused]] const ssize_t written = ::write(mWake[1], &byte, 1);
        mThread.join();
    }
    for (auto& client : mClients) ::close(client.fd);
    mClients.clear();
    // Descriptors are reset to -1, so calling Stop twice, or before Start, closes nothing a second
    // time.
    for (int& fd : mWake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (mListenFd >= 0) ::close(mListenFd);
    mListenFd = -1;
    std::lock_guard lock(mLock);
    mConnections = 0;
}

void ScriptedPropsServer::Set(const std::string& path, const std::string& value) {
    std::lock_guard lock(mLock);
    // notify_all wakes any WaitFor so it can recheck the new value.
    mTree[Canonical(path)] = value;
    mChanged.notify_all();
}

void ScriptedPropsServer::Remove(const std::string& path) {
    std::lock_guard lock(mLock);
    // No notification here: a waiter looks for a value being present, which a removal can never
    // bring about.
    mTree.erase(Canonical(path));
}

std::optional<std::string> ScriptedPropsServer::Get(const std::string& path) const {
    std::lock_guard lock(mLock);
    const auto found = mTree.find(Canonical(path));
    if (found == mTree.end()) return std::nullopt;
    return found->second;
}

bool ScriptedPropsServer::WaitFor(const std::string& path, const std::string& value,
                                  std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mLock);
    const std::string key = Canonical(path);
    // wait_for with a predicate checks first, so a value already in place returns true at once. It
    // rechecks after each wake-up and returns the predicate's final result.
    return mChanged.wait_for(lock, timeout, [&] {
        const auto found = mTree.find(key);
        return found != mTree.end() && found->second == value;
    });
}

void ScriptedPropsServer::SetOnSet(OnSet onSet) {
    std::lock_guard lock(mLock);
    mOnSet = std::move(onSet);
}

std::vector<std::string> ScriptedPropsServer::Commands() const {
    std::lock_guard lock(mLock);
    return mCommands;
}

std::uint64_t ScriptedPropsServer::Gets() const {
    std::lock_guard lock(mLock);
    return mGets;
}

std::size_t ScriptedPropsServer::Connections() const {
    std::lock_guard lock(mLock);
    return mConnections;
}

void ScriptedPropsServer::Run() {
    for (;;) {
        // The poll set is rebuilt on each pass: slot 0 is the wake pipe, slot 1 the listener, and
        // slot i the client at i - 2.
        std::vector<pollfd> fds {{mWake[0], POLLIN, 0}, {mListenFd, POLLIN, 0}};
        for (const auto& client : mClients) fds.push_back({client.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the pipe, readable data or a hang-up, ends the loop.
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // A new client is added to the end of mClients after the poll set was built. The
                // indices below therefore still match, and the new client is first polled on the
                // next pass.
                mClients.push_back(Client {fd, false, {}, {}});
                std::lock_guard lock(mLock);
                mConnections = mClients.size();
            }
        }
        // Sockets to close are only collected here and removed after the loop, since erasing
        // during it would shift the i - 2 mapping.
        std::vector<int> closing;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Client& client = mClients[i - 2];
            char chunk[8192];
            const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, 0);
            // Zero means the peer closed and below zero is an error; either way the client is
            // dropped.
            if (got <= 0) {
                closing.push_back(client.fd);
                continue;
            }
            client.input.append(chunk, static_cast<std::size_t>(got));
            std::size_t end;
            bool quit = false;
            // Only complete lines are handled; a partial line stays in input until the rest
            // arrives. After quit, the remaining lines are left unread.
            while (!quit && (end = client.input.find('\n')) != std::string::npos) {
                std::string line = client.input.substr(0, end);
                client.input.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                quit = !Execute(client, line);
            }
            // All answers to what arrived together leave together, as from a simulator frame.
            SendText(client.fd, client.output);
            client.output.clear();
            if (quit) closing.push_back(client.fd);
        }
        for (int fd : closing) {
            ::close(fd);
            std::erase_if(mClients, [fd](const Client& client) { return client.fd == fd; });
        }
        std::lock_guard lock(mLock);
        mConnections = mClients.size();
    }
}

// Builds the reply under mLock wherever the tree or counters are touched, then appends it to the
// client's output. The set callback runs last, outside the lock, using a copy taken while locked,
// so it can call Set or Get without deadlocking.
bool ScriptedPropsServer::Execute(Client& client, const std::string& line) {
    const std::vector<std::string> tokens = Tokens(line);
    std::string reply;
    OnSet onSet;
    std::string setPath;
    std::string setValue;
    if (tokens.empty()) {
        // An empty line only brings the prompt back.
    } else if (tokens[0] == "quit") {
        return false;
    } else if (tokens[0] == "data") {
        client.dataMode = true;
    } else if (tokens[0] == "prompt") {
        client.dataMode = false;
    } else if ((tokens[0] == "get" || tokens[0] == "show") && tokens.size() == 2) {
        std::lock_guard lock(mLock);
        // Every get or show is counted, whether or not the node exists.
        ++mGets;
        const auto found = mTree.find(Canonical(tokens[1]));
        if (found != mTree.end()) {
            reply = client.dataMode ? found->second + "\r\n" : tokens[1] + " = '" + found->second + "' (string)\r\n";
        } else {
            // FlightGear answers an empty line in data mode.
            reply = client.dataMode ? "\r\n" : "-ERR Node \"" + tokens[1] + "\" not found.\r\n";
        }
    } else if (tokens[0] == "set" && (tokens.size() == 2 || tokens.size() == 3)) {
        std::lock_guard lock(mLock);
        setPath = tokens[1];
        // With only a path, set stores an empty value.
        setValue = tokens.size() == 3 ? tokens[2] : std::string();
        mTree[Canonical(setPath)] = setValue;
        mChanged.notify_all();
        onSet = mOnSet;
        if (!client.dataMode) reply = setPath + " = '" + setValue + "' (string)\r\n";
    } else if (tokens[0] == "run" && tokens.size() >= 2) {
        std::lock_guard lock(mLock);
        mCommands.push_back(tokens[1]);
        if (tokens[1] == "pause") {
            std::string& frozen = mTree[Canonical("/sim/freeze/master")];
            // Any value other than "true", including a node just created empty, becomes "true", so
            // each pause flips the state.
            frozen = frozen == "true" ? "false" : "true";
            mChanged.notify_all();
        }
        if (!client.dataMode) reply = "<completed>\r\n";
    } else if (tokens[0] == "subscribe") {
        reply = "Error:Tied properties cannot register listeners\r\n";
    } else {
        reply = "Unknown command\r\n";
    }
    // Only prompt mode ends an answer with "/> ". Switching to data mode therefore gets no reply
    // at all, while "prompt" gets a bare prompt.
    if (!client.dataMode) reply += "/> ";
    client.output += reply;
    if (onSet) onSet(setPath, setValue);
    return true;
}

}  // namespace fgbridge::test
