// The four entry points that really reach the simulator stand-in: open and
// close a connection, map a client event to a simulator event name, transmit
// a client event. Each request waits for the endpoint's answer, so a call
// that returns S_OK has been recorded on the other side.

#include "SimConnectApi.h"
#include "SimConnectWire.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr std::chrono::milliseconds kReplyTimeout {2000};

class Connection {
public:
    explicit Connection(int fd) : mFd(fd) {}
    ~Connection() { CloseSocket(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one request and returns the endpoint's result; E_FAIL when the
    // endpoint is gone or answers nonsense. A failed exchange closes the
    // socket: a reply that arrives late, or the rest of a frame read only in
    // part, would otherwise be taken as the answer to the next request.
    HRESULT Exchange(const simstandin::WireWriter& request) {
        std::lock_guard<std::mutex> lock(mExchangeLock);
        if (mFd < 0) return SIMCONNECT_E_FAIL;
        const auto result = TryExchange(request);
        if (!result) {
            CloseSocket();
            return SIMCONNECT_E_FAIL;
        }
        return *result;
    }

private:
    std::optional<HRESULT> TryExchange(const simstandin::WireWriter& request) {
        if (!simstandin::SendFrame(mFd, request.Bytes())) return std::nullopt;
        const auto reply = simstandin::ReceiveFrame(mFd, simstandin::kMaxRequestSize, kReplyTimeout);
        if (!reply) return std::nullopt;
        simstandin::WireReader reader(reply->data(), reply->size());
        const auto result = static_cast<HRESULT>(reader.U32());
        if (!reader.AtEnd()) return std::nullopt;
        return result;
    }

    void CloseSocket() {
        if (mFd < 0) return;
        ::close(mFd);
        mFd = -1;
    }

    int mFd;
    std::mutex mExchangeLock;  // guards mFd: one request and its answer at a time
};

// The open connections by handle value. Callers hand back raw handles, so a
// table lets a stale or made-up handle fail cleanly instead of crashing.
class ConnectionTable {
public:
    HANDLE Add(std::shared_ptr<Connection> connection) {
        std::lock_guard<std::mutex> lock(mLock);
        const std::uintptr_t key = ++mLastKey;
        mConnections.emplace(key, std::move(connection));
        return reinterpret_cast<HANDLE>(key);
    }

    std::shared_ptr<Connection> Find(HANDLE handle) {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mConnections.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == mConnections.end() ? nullptr : it->second;
    }

    // A connection still in use by another thread closes when that call ends.
    bool Remove(HANDLE handle) {
        std::lock_guard<std::mutex> lock(mLock);
        return mConnections.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
    }

private:
    std::mutex mLock;  // guards mConnections and mLastKey
    std::map<std::uintptr_t, std::shared_ptr<Connection>> mConnections;
    std::uintptr_t mLastKey = 0;
};

ConnectionTable& Connections() {
    static ConnectionTable table;
    return table;
}

bool FitsName(const char* text) { return text == nullptr || std::strlen(text) <= simstandin::kMaxNameLength; }

}  // namespace

extern "C" {

HRESULT SimConnect_Open(HANDLE* phSimConnect, LPCSTR szName, HWND /*hWnd*/, DWORD /*UserEventWin32*/,
                        HANDLE /*hEventHandle*/, DWORD /*ConfigIndex*/) {
    if (phSimConnect == nullptr) return SIMCONNECT_E_POINTER;
    *phSimConnect = nullptr;
    if (!FitsName(szName)) return SIMCONNECT_E_INVALIDARG;
    const int fd = simstandin::ConnectToEndpoint();
    if (fd < 0) return SIMCONNECT_E_FAIL;
    auto connection = std::make_shared<Connection>(fd);
    simstandin::WireWriter request;
    request.U32(static_cast<std::uint32_t>(simstandin::Request::Open))
        .U32(simstandin::kProtocolVersion)
        .Text(szName ? szName : "");
    const HRESULT result = connection->Exchange(request);
    if (result != SIMCONNECT_S_OK) return result;
    *phSimConnect = Connections().Add(std::move(connection));
    return SIMCONNECT_S_OK;
}

HRESULT SimConnect_Close(HANDLE hSimConnect) {
    return Connections().Remove(hSimConnect) ? SIMCONNECT_S_OK : SIMCONNECT_E_HANDLE;
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* EventName) {
    const auto connection = Connections().Find(hSimConnect);
    if (!connection) return SIMCONNECT_E_HANDLE;
    if (!FitsName(EventName)) return SIMCONNECT_E_INVALIDARG;
    simstandin::WireWriter request;
    request.U32(static_cast<std::uint32_t>(simstandin::Request::MapEvent)).U32(EventID).Text(EventName ? EventName : "");
    return connection->Exchange(request);
}

HRESULT SimConnect_TransmitClientEvent(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                       DWORD dwData, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_EVENT_FLAG Flags) {
    const auto connection = Connections().Find(hSimConnect);
    if (!connection) return SIMCONNECT_E_HANDLE;
    simstandin::WireWriter request;
    request.U32(static_cast<std::uint32_t>(simstandin::Request::Transmit))
        .U32(ObjectID)
        .U32(EventID)
        .U32(dwData)
        .U32(GroupID)
        .U32(Flags);
    return connection->Exchange(request);
}

}  // extern "C"
