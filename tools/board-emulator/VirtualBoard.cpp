/*
 * Serves one emulated board over a packet socket named after its serial number. Plug builds a
 * fresh BoardEmulator, creates the socket under a hidden name and renames it into place, then
 * starts an accept thread. For each client the accept loop reads one request, always answers with
 * the board's identity, and only for a valid open request starts a Connection that relays reports
 * on one or two threads. Unplug removes the socket, wakes and joins the accept loop, marks the
 * board unplugged and ends every connection. The switch matrix and fault live here rather than in
 * the emulator, so each plug hands them to the new emulator; mPlugLock is always taken before
 * mLock.
 */
#include "board-emulator/VirtualBoard.h"

#include "device/hid/SeqPacket.h"
#include "device/hid/VirtualBoardWire.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace boardemu {

namespace wire = device::hid::wire;
using device::hid::UniqueFd;

namespace {
// The accept thread waits at most this long for a client's first request; it serves clients one at
// a time, so a silent client holds up the next for up to a second.
constexpr int kRequestTimeoutMs = 1000;
// How long one HostRead waits before FromBoard checks `cancel` again.
constexpr auto kReadSlice = std::chrono::milliseconds(250);
}  // namespace

// One opened interface: reports flow both ways on two threads.
struct VirtualBoard::Connection {
    UniqueFd fd;
    int interfaceIndex = 0;
    bool acknowledges = false;  // the write connection: no reports flow back
    std::shared_ptr<BoardEmulator> board;
    std::atomic<bool> cancel{false};
    // Threads still running; it is set before the threads start and reaches 0 only when both have
    // finished, which is what ReapFinished looks for.
    std::atomic<int> running{2};
    std::thread toBoard;
    std::thread fromBoard;

    // Either thread may call this. Waking the board's readers frees FromBoard from HostRead, and
    // the socket shutdown makes ToBoard's blocking receive return.
    void End() {
        cancel = true;
        board->WakeReaders();
        ::shutdown(fd.Get(), SHUT_RDWR);
    }

    // Waits with no timeout for host messages. Only kWrite messages with at least one payload byte
    // reach the board, and other messages are dropped; on the write connection each one gets a
    // two-byte acknowledge whose second byte is 1 when HostWrite took any bytes.
    void ToBoard() {
        std::uint8_t message[wire::kMaxMessage];
        for (;;) {
            const int got = device::hid::ReceiveMessage(fd.Get(), message, sizeof message, -1);
            if (got < 0 || cancel) break;
            if (got >= 2 && message[0] == wire::kWrite) {
                const int taken = board->HostWrite(interfaceIndex, message + 1, static_cast<std::size_t>(got) - 1);
                const std::uint8_t answer[2] = {wire::kAcknowledge, static_cast<std::uint8_t>(taken > 0 ? 1 : 0)};
                if (acknowledges && !device::hid::SendMessage(fd.Get(), answer, sizeof answer)) break;
            }
        }
        End();
        --running;
    }

    // Byte 0 of every outgoing message is kReport, and the board's report is read into the bytes
    // after it. A return of 0 means the slice passed with nothing to send, so the loop just checks
    // `cancel` again.
    void FromBoard() {
        std::uint8_t message[wire::kMaxMessage];
        message[0] = wire::kReport;
        while (!cancel) {
            const int got = board->HostRead(interfaceIndex, message + 1, sizeof message - 1, kReadSlice, &cancel);
            if (got < 0) break;
            if (got > 0 && !device::hid::SendMessage(fd.Get(), message, static_cast<std::size_t>(got) + 1)) break;
        }
        End();
        --running;
    }

    void Join() {
        if (toBoard.joinable()) toBoard.join();
        if (fromBoard.joinable()) fromBoard.join();
    }
};

VirtualBoard::VirtualBoard(std::filesystem::path boardsFolder, BoardIdentity identity, EepromImage eeprom,
                           std::uint8_t interfaces)
    : mFolder(std::move(boardsFolder)), mIdentity(std::move(identity)), mEeprom(eeprom), mInterfaces(interfaces) {
    // A board exists even before the first Plug, so Board() and SetFault always find a non-null
    // mBoard.
    mBoard = std::make_shared<BoardEmulator>(mIdentity, mEeprom);
}

VirtualBoard::~VirtualBoard() { Unplug(); }

std::string VirtualBoard::SerialText() const {
    std::string text;
    for (char16_t c : mIdentity.serial) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return text;
}

std::filesystem::path VirtualBoard::SocketPath() const { return mFolder / SerialText(); }

// Already plugged returns true with nothing changed. An existing socket file counts as live only
// if a connect to it succeeds; otherwise it is removed as stale.
bool VirtualBoard::Plug(std::string& error) {
    std::lock_guard plugging(mPlugLock);
    std::lock_guard lock(mLock);
    if (mPlugged) return true;
    std::error_code ec;
    std::filesystem::create_directories(mFolder, ec);
    const auto finalPath = SocketPath();
    if (std::filesystem::exists(std::filesystem::symlink_status(finalPath, ec))) {
        if (device::hid::ConnectSeqPacket(finalPath).Valid()) {
            error = "a board with serial number " + SerialText() + " is already being served";
            return false;
        }
        std::filesystem::remove(finalPath, ec);  // left behind by a server that died
    }
    // Made under a hidden name and renamed, so that nobody finds it half made.
    std::string tempName(".");
    // The hidden name is ".<serial>.<pid>", so two processes making the same serial at once use
    // different temporary files.
    tempName.append(SerialText()).append(".").append(std::to_string(::getpid()));
    const auto tempPath = mFolder / tempName;
    std::filesystem::remove(tempPath, ec);
    UniqueFd listen = device::hid::ListenSeqPacket(tempPath);
    if (!listen.Valid()) {
        error = "cannot create the board socket " + tempPath.string();
        return false;
    }
    // A new emulator on each plug restarts the firmware state, while the kept switches and fault
    // are copied into it.
    mBoard = std::make_shared<BoardEmulator>(mIdentity, mEeprom);
    mBoard->SetMatrix(mSwitches);
    mBoard->SetFault(mFault);
    // rename replaces the path in one step, so a client sees either no socket or a listening one.
    if (::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        error = "cannot put the board socket in place at " + finalPath.string();
        std::filesystem::remove(tempPath, ec);
        return false;
    }
    // Connections made before the loop runs wait in the listen queue.
    mWake.Reset(::eventfd(0, EFD_CLOEXEC));
    mListen = std::move(listen);
    mAcceptThread = std::thread([this] { AcceptLoop(); });
    mPlugged = true;
    return true;
}

// The socket path is removed first so no new client finds it. The eventfd write makes the accept
// loop's poll return, and mLock is released around the join because Serve, on that thread, takes
// mLock. mPlugLock stays held, so no Plug can start in between.
void VirtualBoard::Unplug() {
    std::lock_guard plugging(mPlugLock);
    std::unique_lock lock(mLock);
    if (!mPlugged) return;
    mPlugged = false;
    std::error_code ec;
    std::filesystem::remove(SocketPath(), ec);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto w = ::write(mWake.Get(), &one, sizeof one);
    std::thread accept = std::move(mAcceptThread);
    lock.unlock();
    accept.join();  // the accept loop takes the lock to add connections
    lock.lock();
    mListen.Reset();
    mWake.Reset();
    // Marking the board unplugged makes its reads and writes fail before the connection threads
    // are stopped.
    mBoard->SetUnplugged(true);
    StopConnections();
}

bool VirtualBoard::IsPlugged() const {
    std::lock_guard lock(mLock);
    return mPlugged;
}

std::shared_ptr<BoardEmulator> VirtualBoard::Board() const {
    std::lock_guard lock(mLock);
    return mBoard;
}

void VirtualBoard::SetFault(BoardFault fault) {
    std::lock_guard lock(mLock);
    mFault = fault;
    mBoard->SetFault(fault);
}

BoardFault VirtualBoard::Fault() const {
    std::lock_guard lock(mLock);
    return mFault;
}

void VirtualBoard::SetSwitch(int number, bool closed) {
    // Numbers outside 1..128 are ignored with no error.
    if (number < 1 || number > 128) return;
    const auto [word, mask] = SwitchPositionOf(number);
    std::lock_guard lock(mLock);
    // The kept matrix and the live board are both updated, so the switch survives the next Unplug
    // and Plug.
    mSwitches[word] = static_cast<std::uint16_t>(closed ? (mSwitches[word] | mask) : (mSwitches[word] & ~mask));
    mBoard->SetSwitch(number, closed);
}

bool VirtualBoard::SwitchClosed(int number) const {
    if (number < 1 || number > 128) return false;
    const auto [word, mask] = SwitchPositionOf(number);
    std::lock_guard lock(mLock);
    return (mSwitches[word] & mask) != 0;
}

std::array<std::uint16_t, 8> VirtualBoard::Switches() const {
    std::lock_guard lock(mLock);
    return mSwitches;
}

// Any event on the wake descriptor ends the loop, and so does a poll error other than EINTR. Serve
// runs on this thread, so clients are handled one at a time.
void VirtualBoard::AcceptLoop() {
    const int listenFd = mListen.Get();
    const int wakeFd = mWake.Get();
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        UniqueFd client(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.Valid()) Serve(std::move(client));
    }
}

// The identity goes out before the request is checked, so a client that only asks for the identity
// gets it and is then dropped. An open is accepted only with kOpen or kOpenForWrites, an index of
// 0 or 1, and that interface's bit set; with `mInterfaces` 0x01, an open of interface 1 is
// refused.
void VirtualBoard::Serve(UniqueFd fd) {
    std::uint8_t request[wire::kMaxMessage];
    const int got = device::hid::ReceiveMessage(fd.Get(), request, sizeof request, kRequestTimeoutMs);
    if (got < 1) return;
    wire::Identity identity;
    identity.vendorId = mIdentity.vendorId;
    identity.productId = mIdentity.productId;
    identity.version = mIdentity.version;
    identity.interfaces = mInterfaces;
    identity.serial = mIdentity.serial;
    identity.string0.assign(1, char16_t{0x0409});  // the language list: US English
    if (!device::hid::SendMessage(fd.Get(), wire::EncodeIdentity(identity))) return;
    const bool forWrites = request[0] == wire::kOpenForWrites;
    if ((request[0] != wire::kOpen && !forWrites) || got < 2 || request[1] > 1 ||
        (mInterfaces & (1u << request[1])) == 0) {
        return;
    }

    std::lock_guard lock(mLock);
    // Finished connections are joined and dropped here, under the lock, before a new one is added.
    ReapFinished();
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(fd);
    connection->interfaceIndex = request[1];
    connection->acknowledges = forWrites;
    connection->board = mBoard;
    // A write connection runs only ToBoard, so its count starts at 1. It is set before either
    // thread starts, so no thread can count down from the wrong value.
    connection->running = forWrites ? 1 : 2;
    // The list owns the Connection through unique_ptr and list nodes do not move, so the raw
    // pointer in the threads stays valid until Join and erase.
    Connection* c = connection.get();
    c->toBoard = std::thread([c] { c->ToBoard(); });
    if (!forWrites) c->fromBoard = std::thread([c] { c->FromBoard(); });
    mConnections.push_back(std::move(connection));
}

void VirtualBoard::ReapFinished() {
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        if ((*it)->running == 0) {
            (*it)->Join();
            it = mConnections.erase(it);
        } else {
            ++it;
        }
    }
}

// Every connection is ended before any is joined, so their shutdowns happen together rather than
// one after another. This runs with mLock held; the connection threads use only their own board
// pointer.
void VirtualBoard::StopConnections() {
    for (auto& connection : mConnections) connection->End();
    for (auto& connection : mConnections) connection->Join();
    mConnections.clear();
}

}  // namespace boardemu
