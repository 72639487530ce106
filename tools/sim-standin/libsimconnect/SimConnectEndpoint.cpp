/*
 * Serves the simulator's side of the socket protocol on one background thread. Start binds the
 * listening socket and makes an eventfd, then Run polls both along with every client. A client's
 * bytes collect in its pending buffer until ReadFrom can cut whole frames, and Handle answers each
 * frame with one reply, passing map and transmit requests to Record. Records sit in a bounded
 * deque under mRecordsLock, so other threads can read them while the endpoint thread appends. Stop
 * wakes and joins the thread before it frees anything.
 */
#include "SimConnectEndpoint.h"

#include "SimConnectWire.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace simstandin {

namespace {

constexpr std::uint32_t kResultOk = 0;
constexpr std::uint32_t kResultFail = 0x80004005;
// A client that stops reading its answers must not stall every other client.
constexpr timeval kSendTimeout {1, 0};

}  // namespace

// One accepted connection, owned by mClients. The destructor closes the socket, so dropping the
// entry ends the connection, and copying is deleted so the socket is closed once.
struct SimConnectEndpoint::Client {
    explicit Client(int socket) : fd(socket) {}
    ~Client() { ::close(fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int fd;
    bool opened = false;
    std::vector<std::uint8_t> pending;  // bytes of frames not yet complete
    std::map<std::uint32_t, std::string> mappedEvents;
};

SimConnectEndpoint::SimConnectEndpoint(Listener listener) : mListener(std::move(listener)) {}

SimConnectEndpoint::~SimConnectEndpoint() { Stop(); }

bool SimConnectEndpoint::Start(std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        Stop();
        return false;
    };
    // Returns without calling fail, so a running endpoint is not stopped; assigning to a joinable
    // mThread would terminate the process.
    if (mThread.joinable()) {
        if (error) *error = "the endpoint runs already";
        return false;
    }
    const std::filesystem::path path = SocketPath();
    if (path.empty()) return fail("no usable runtime folder for the SimConnect socket");
    // The file is unlinked only when nobody accepts this connection, so a live endpoint's socket
    // is never removed.
    if (const int other = ConnectToEndpoint(); other >= 0) {
        ::close(other);
        return fail("another simulator already serves " + path.string());
    }
    ::unlink(path.c_str());  // a socket file left behind by a process that died

    mListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListenFd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    if (::bind(mListenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return fail("bind " + path.string() + ": " + std::strerror(errno));
    }
    // Set only after bind made the file, so Stop never unlinks a file this endpoint did not
    // create.
    mSocketPath = path.string();
    if (::listen(mListenFd, 16) != 0) return fail(std::string("listen: ") + std::strerror(errno));
    mWakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (mWakeFd < 0) return fail(std::string("eventfd: ") + std::strerror(errno));
    // Started last, once both descriptors exist, because Run reads them without a lock.
    mThread = std::thread([this] { Run(); });
    return true;
}

// Joins before freeing clients and descriptors, since Run uses them without a lock; Start's fail
// path also calls this to undo a half-made setup.
void SimConnectEndpoint::Stop() {
    if (mThread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(mWakeFd, &one, sizeof one);
        mThread.join();
    }
    mClients.clear();
    if (mListenFd >= 0) ::close(mListenFd);
    if (mWakeFd >= 0) ::close(mWakeFd);
    mListenFd = mWakeFd = -1;
    if (!mSocketPath.empty()) ::unlink(mSocketPath.c_str());
    mSocketPath.clear();
}

void SimConnectEndpoint::Run() {
    for (;;) {
        // Rebuilt on each pass: index 0 is the wake fd, index 1 the listener, and client i sits at
        // i + 2.
        std::vector<pollfd> fds {{mWakeFd, POLLIN, 0}, {mListenFd, POLLIN, 0}};
        for (const auto& client : mClients) fds.push_back({client->fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        // Serve the clients first: the indexes of `fds` follow mClients as it was.
        std::vector<std::unique_ptr<Client>> kept;
        for (std::size_t i = 0; i < mClients.size(); ++i) {
            const short events = fds[i + 2].revents;
            // Clients with no events are kept. Any event, hang-ups included, goes to ReadFrom, and
            // a false result drops the client, whose destructor closes its socket.
            if (events == 0 || ReadFrom(*mClients[i])) kept.push_back(std::move(mClients[i]));
        }
        mClients = std::move(kept);
        // Accepted after the client pass, so the new client stays out of this pass's index
        // mapping.
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
                mClients.push_back(std::make_unique<Client>(fd));
            }
        }
    }
}

// Reads what the client sent and answers every complete request; false when
// the client has gone or broke the protocol, which ends its connection.
bool SimConnectEndpoint::ReadFrom(Client& client) {
    std::uint8_t buffer[4096];
    // One non-blocking read per wake-up; bytes left in the socket wake the next poll.
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (got <= 0) return false;
    client.pending.insert(client.pending.end(), buffer, buffer + got);
    // Answers every complete frame now pending. For example, 10 bytes holding length 4 yield one
    // 4-byte payload and leave 2 bytes, too few for a length, for later reads.
    while (client.pending.size() >= sizeof(std::uint32_t)) {
        std::uint32_t length = 0;
        std::memcpy(&length, client.pending.data(), sizeof length);
        // Checked before waiting for the payload, so pending stays bounded.
        if (length > kMaxRequestSize) return false;
        // Subtracting keeps the test free of overflow; an incomplete payload waits for more bytes.
        if (client.pending.size() - sizeof length < length) break;
        const auto begin = client.pending.begin() + sizeof length;
        std::vector<std::uint8_t> payload(begin, begin + length);
        client.pending.erase(client.pending.begin(), begin + length);
        if (!Handle(client, payload)) return false;
    }
    return true;
}

bool SimConnectEndpoint::Handle(Client& client, const std::vector<std::uint8_t>& payload) {
    const std::optional<DecodedRequest> request = DecodeRequest(payload.data(), payload.size());
    if (!request) return false;
    WireWriter reply;
    switch (request->type) {
    case Request::Open:
        // A wrong version also clears opened, so reopening with that version revokes mapping and
        // transmitting.
        client.opened = request->version == kProtocolVersion;
        reply.U32(client.opened ? kResultOk : kResultFail);
        break;
    case Request::MapEvent:
        if (!client.opened) {
            reply.U32(kResultFail);
            break;
        }
        client.mappedEvents[request->eventId] = request->text;
        Record({EndpointRecord::Kind::Map, request->eventId, request->text});
        reply.U32(kResultOk);
        break;
    case Request::Transmit:
        if (!client.opened) {
            reply.U32(kResultFail);
            break;
        }
        // Like the simulator, an id that was never mapped is accepted and ignored.
        if (auto it = client.mappedEvents.find(request->eventId); it != client.mappedEvents.end()) {
            Record({EndpointRecord::Kind::Transmit, request->eventId, it->second,
                    static_cast<std::int32_t>(request->data), request->objectId, request->groupId, request->flags});
        }
        reply.U32(kResultOk);
        break;
    case Request::QueryEvents: {
        // Answered without Open and covering every client's transmissions. At most kMaxRecords
        // entries of at most 264 bytes each keep the reply near 2.6 MB, under kMaxReplySize.
        const std::vector<TransmittedEvent> events = Events();
        reply.U32(kResultOk).U32(static_cast<std::uint32_t>(events.size()));
        for (const auto& event : events) reply.Text(event.name).U32(static_cast<std::uint32_t>(event.data));
        break;
    }
    }
    // Each request gets exactly one reply frame, which lets a client pair answers with requests; a
    // failed send drops the client.
    return SendFrame(client.fd, reply.Bytes());
}

// The listener runs after the lock is released, so it may call Records or Events without
// deadlocking.
void SimConnectEndpoint::Record(EndpointRecord record) {
    {
        std::lock_guard<std::mutex> lock(mRecordsLock);
        mRecords.push_back(record);
        if (mRecords.size() > kMaxRecords) mRecords.pop_front();
    }
    if (mListener) mListener(record);
}

std::vector<EndpointRecord> SimConnectEndpoint::Records() const {
    std::lock_guard<std::mutex> lock(mRecordsLock);
    return {mRecords.begin(), mRecords.end()};
}

std::vector<TransmittedEvent> SimConnectEndpoint::Events() const {
    std::lock_guard<std::mutex> lock(mRecordsLock);
    std::vector<TransmittedEvent> events;
    for (const auto& record : mRecords) {
        if (record.kind == EndpointRecord::Kind::Transmit) events.push_back({record.name, record.data});
    }
    return events;
}

std::string FormatEvent(const TransmittedEvent& event) { return event.name + " " + std::to_string(event.data); }

// Connects without Open, sends one query and waits up to timeout for each read; the socket is
// closed whatever the outcome.
std::optional<std::vector<TransmittedEvent>> QueryEvents(std::chrono::milliseconds timeout) {
    const int fd = ConnectToEndpoint();
    if (fd < 0) return std::nullopt;
    WireWriter request;
    request.U32(static_cast<std::uint32_t>(Request::QueryEvents));
    std::optional<std::vector<std::uint8_t>> reply;
    if (SendFrame(fd, request.Bytes())) reply = ReceiveFrame(fd, kMaxReplySize, timeout);
    ::close(fd);
    if (!reply) return std::nullopt;
    return DecodeEventsReply(reply->data(), reply->size());
}

bool PrintEvents(std::ostream& out, std::chrono::milliseconds timeout) {
    const auto events = QueryEvents(timeout);
    if (!events) return false;
    for (const auto& event : *events) out << FormatEvent(event) << '\n';
    out.flush();
    return true;
}

std::optional<std::vector<TransmittedEvent>> DecodeEventsReply(const std::uint8_t* data, std::size_t size) {
    WireReader reader(data, size);
    if (reader.U32() != kResultOk) return std::nullopt;
    const std::uint32_t count = reader.U32();
    // The count is bounded before reserve, so a corrupt value cannot reserve a huge vector.
    if (!reader.Ok() || count > SimConnectEndpoint::kMaxRecords) return std::nullopt;
    std::vector<TransmittedEvent> events;
    events.reserve(count);
    for (std::uint32_t i = 0; i < count && reader.Ok(); ++i) {
        TransmittedEvent event;
        event.name = reader.Text();
        event.data = static_cast<std::int32_t>(reader.U32());
        events.push_back(std::move(event));
    }
    // Trailing bytes, or a read that ran short in the loop, reject the whole reply.
    if (!reader.AtEnd()) return std::nullopt;
    return events;
}

}  // namespace simstandin
