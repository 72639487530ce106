/*
 * Offers a line-based command channel on a Unix stream socket in the runtime folder, together with
 * the client call that uses it. The server loop watches only the listening descriptor. When it
 * turns readable, each waiting connection is accepted and served to the end in turn: bytes are
 * read up to the first newline, Execute runs that line against the shared SimState, and the reply
 * is sent before the next connection is taken. SendControlCommand is the other side: it writes one
 * line and reads until the server closes, so the reply ends where the connection does.
 */
#include "ControlEndpoint.h"

#include "SimState.h"
#include "ValueType.h"

#include "platform/Folders.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <vector>

namespace simstandin {

namespace {

// Reading stops once more than this many bytes have arrived without a newline; with 256-byte
// reads, a newline in the chunk that crosses the limit (up to 1280 bytes in all) is still found.
constexpr std::size_t kMaxCommand = 1024;
// Applies to each single wait, not to a whole command, so a client sending slowly can hold the
// loop for longer than two seconds.
constexpr int kIoTimeoutMs = 2000;

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string Error(const std::string& reason) { return "error " + reason + "\n"; }

// Waits until `fd` is ready for `events`; false on time-out or error.
bool WaitFor(int fd, short events) {
    pollfd p {fd, events, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, kIoTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

std::filesystem::path ControlSocketPath() {
    const std::filesystem::path folder = platform::RuntimeFolder();
    return folder.empty() ? folder : folder / kControlSocketName;
}

std::unique_ptr<ControlEndpoint> ControlEndpoint::Create(SimState& state, std::string* error) {
    const std::filesystem::path path = ControlSocketPath();
    if (path.empty()) {
        *error = "the runtime folder is not available";
        return nullptr;
    }
    ListeningSocket listener;
    if (!ListeningSocket::Listen(path, SOCK_STREAM, &listener, error)) return nullptr;
    return std::unique_ptr<ControlEndpoint>(new ControlEndpoint(state, std::move(listener)));
}

void ControlEndpoint::CollectFds(std::vector<int>& fds) const { fds.push_back(mListener.Fd()); }

// Accepts until AcceptConnection returns no socket, so several tools connecting at once are all
// served in this round.
void ControlEndpoint::OnReadable(int fd) {
    if (fd != mListener.Fd()) return;
    for (;;) {
        Socket connection = AcceptConnection(mListener.Fd());
        if (!connection.Valid()) return;
        Serve(std::move(connection));
    }
}

// Commands are short and the tool waits for the answer, so one is served
// to the end before the loop goes on; a stuck tool costs at most the time-outs.
void ControlEndpoint::Serve(Socket connection) {
    std::string line;
    char buffer[256];
    while (line.find('\n') == std::string::npos && line.size() <= kMaxCommand) {
        if (!WaitFor(connection.Fd(), POLLIN)) return;
        const ssize_t got = ::recv(connection.Fd(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // On end of stream the loop ends with whatever arrived; a line lacking its newline then
        // gets the error reply, and anything after the first newline is ignored.
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t end = line.find('\n');
    const std::string reply =
        end == std::string::npos ? Error("command too long or not ended") : Execute(mState, line.substr(0, end));
    std::size_t sent = 0;
    while (sent < reply.size()) {
        if (!WaitFor(connection.Fd(), POLLOUT)) return;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the server.
        const ssize_t n = ::send(connection.Fd(), reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string ControlEndpoint::Execute(SimState& state, const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) return Error("empty command");
    const std::string& command = words[0];
    std::string error;
    // Each command needs its exact word count; a wrong count falls through to the end, so "get
    // 0x0BC0" gives error unknown command 'get 0x0BC0'.
    if (command == "get" && words.size() == 3) {
        std::uint32_t offset = 0;
        const ValueType* type = nullptr;
        if (!ParseLocation(words[1], words[2], &offset, &type, &error)) return Error(error);
        std::uint8_t bytes[8];
        state.ReadOffsets(offset, bytes, type->size);
        return "ok\n" + FormatValue(*type, bytes) + "\n";
    }
    if (command == "set" && words.size() == 4) {
        std::uint32_t offset = 0;
        const ValueType* type = nullptr;
        std::uint8_t bytes[8];
        // The || makes ParseValue run, and *type be read, only after ParseLocation succeeded;
        // error holds the message of whichever parse failed.
        if (!ParseLocation(words[1], words[2], &offset, &type, &error) || !ParseValue(*type, words[3], bytes, &error)) {
            return Error(error);
        }
        // SetOffsets, not ClientWrite: values set from the tool do not appear in the client write
        // log.
        state.SetOffsets(offset, bytes, type->size);
        return "ok\n";
    }
    if (command == "log" && words.size() == 1) return "ok\n" + state.LogText();
    if (command == "stats" && words.size() == 1) return "ok\n" + state.StatsText();
    if (command == "fault" && words.size() == 2) {
        Fault fault = Fault::None;
        if (!ParseFault(words[1], &fault)) return Error("unknown fault '" + words[1] + "' (one of " + FaultNames() + ")");
        state.SetFault(fault);
        return "ok\n";
    }
    return Error("unknown command '" + line + "'");
}

bool SendControlCommand(const std::string& line, std::string* reply, std::string* error) {
    const std::filesystem::path path = ControlSocketPath();
    // An empty path leaves a default Socket, so a missing runtime folder gets the same not-running
    // message.
    Socket socket = path.empty() ? Socket() : ConnectUnix(path, SOCK_STREAM);
    if (!socket.Valid()) {
        *error = "no ksv-sim server is running (nothing listens at " + path.string() + ")";
        return false;
    }
    const std::string request = line + "\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(socket.Fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "the server closed the control connection";
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    reply->clear();
    char buffer[4096];
    // Success comes only when the server closes; reply may hold a partial answer when a later wait
    // or read fails.
    for (;;) {
        if (!WaitFor(socket.Fd(), POLLIN)) {
            *error = "the server did not answer";
            return false;
        }
        const ssize_t got = ::recv(socket.Fd(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = "the control connection failed";
            return false;
        }
        if (got == 0) return true;
        reply->append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace simstandin
