/*
 * Serves virtual boards and the control channel that reaches them. Start builds one VirtualBoard
 * per requested board from a product EEPROM preset and its serial, and opens a listening seqpacket
 * socket for it under <runtime>/board-control. It plugs the board in and, once all boards are set
 * up, starts ControlLoop on its own thread. Each connection carries one command message; Handle
 * runs it and the reply goes back prefixed by a status byte. Stop signals the loop through an
 * eventfd, joins it, then unplugs the boards and removes the socket files. SendControl is the
 * client end of the same exchange.
 */
#include "board-emulator/BoardService.h"

#include "board-emulator/BoardState.h"
#include "device/hid/SeqPacket.h"
#include "device/hid/VirtualBoardWire.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace boardemu {

namespace {

constexpr char kControlFolder[] = "board-control";
constexpr int kControlTimeoutMs = 5000;
constexpr std::size_t kMaxReply = 16384;
// Replies start with one status byte.
constexpr char kOk = '0';
constexpr char kRefused = '1';

// Each char becomes one UTF-16 code unit unchanged, which gives the right text only for ASCII
// serials.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

bool ProductEeprom(const std::string& product, EepromImage& image) {
    std::string upper;
    // Only ASCII letters are upper-cased, so "32e2" and "32E2" choose the same preset.
    for (char c : product) upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    if (upper == "4102") image = PresetEeprom(BoardProduct::P4102);
    else if (upper == "3323") image = PresetEeprom(BoardProduct::P3323);
    else if (upper == "4103") image = PresetEeprom(BoardProduct::P4103);
    else if (upper == "32E2") image = PresetEeprom(BoardProduct::P32E2);
    else if (upper == "FFFF") image = PresetEeprom(BoardProduct::Empty);
    else if (upper == "7E57") {
        // The tests' display board: a 128-input board under a product of its own,
        // whose description (tests/fixtures/display-board) adds 7-segment displays.
        image = PresetEeprom(BoardProduct::P4103);
        // The 4103 preset with its product bytes set to match the text "7E57".
        SetProduct(image, 0x7E, 0x57);
    }
    else return false;
    return true;
}

bool ParseSwitch(const std::string& text, int& number) {
    // At most three digits keeps the number at 999 or below, so it cannot overflow; "000" gives 0
    // and is refused, while "007" is taken as 7.
    if (text.empty() || text.size() > 3) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 128;
}

BoardService::BoardService(std::filesystem::path runtimeFolder) : mRuntime(std::move(runtimeFolder)) {}

BoardService::~BoardService() { Stop(); }

bool BoardService::Start(const std::vector<ServedBoard>& boards, std::string& error) {
    std::error_code ec;
    const auto controlFolder = mRuntime / kControlFolder;
    std::filesystem::create_directories(controlFolder, ec);
    for (const auto& served : boards) {
        EepromImage eeprom{};
        if (!ProductEeprom(served.product, eeprom)) {
            error = "unknown product " + served.product;
            return false;
        }
        BoardIdentity identity;
        identity.serial = Widen(served.serial);
        // The last argument is bit 0 alone when the second interface is to be missing, and bits 0
        // and 1 otherwise.
        auto board = std::make_unique<VirtualBoard>(mRuntime / device::hid::wire::kBoardsFolder, identity, eeprom,
                                                    served.secondInterfaceMissing ? 0x01 : 0x03);
        const auto controlPath = controlFolder / served.serial;
        // A connect succeeds only while some process listens on the path. A live server for this
        // serial is therefore detected before the stale socket file is removed below; removing it
        // first would take the path from a running server.
        if (device::hid::ConnectSeqPacket(controlPath).Valid()) {
            error = "a board with serial number " + served.serial + " is already being served";
            return false;
        }
        std::filesystem::remove(controlPath, ec);
        device::hid::UniqueFd control = device::hid::ListenSeqPacket(controlPath);
        if (!control.Valid()) {
            error = "cannot create the control socket " + controlPath.string();
            return false;
        }
        // mControl, mControlPaths, mBoards and mProducts are pushed in the same order. ControlLoop
        // relies on that order to map socket i to board i.
        mControl.push_back(std::move(control));
        mControlPaths.push_back(controlPath);
        if (!board->Plug(error)) return false;
        mBoards.push_back(std::move(board));
        mProducts.push_back(served.product);
    }
    // Stop writes to this eventfd to end ControlLoop's poll.
    mWake.Reset(::eventfd(0, EFD_CLOEXEC));
    mControlThread = std::thread([this] { ControlLoop(); });
    return true;
}

void BoardService::Stop() {
    if (mControlThread.joinable()) {
        const std::uint64_t one = 1;
        // Writing a count of 1 makes the eventfd readable, and ControlLoop returns as soon as it
        // sees that.
        [[maybe_unused]] const auto w = ::write(mWake.Get(), &one, sizeof one);
        mControlThread.join();
    }
    // Boards are unplugged only after the control thread has been joined, so no command runs
    // against a board while it is unplugged here.
    for (auto& board : mBoards) board->Unplug();
    std::error_code ec;
    for (const auto& path : mControlPaths) std::filesystem::remove(path, ec);
    mControl.clear();
    mControlPaths.clear();
}

std::string BoardService::Handle(std::size_t index, const std::string& command, bool& ok) {
    VirtualBoard& board = *mBoards[index];
    ok = true;
    const auto space = command.find(' ');
    const std::string verb = command.substr(0, space);
    // The command splits at its first space: "press 12" gives the verb "press" and the argument
    // "12". A bare verb gets an empty argument.
    const std::string argument = space == std::string::npos ? std::string() : command.substr(space + 1);
    int number = 0;
    if (verb == "press" || verb == "release" || verb == "toggle") {
        if (!ParseSwitch(argument, number)) {
            ok = false;
            return "switch must be a number from 1 to 128\n";
        }
        // Toggle reads the switch's current state and sets the opposite. Release always opens the
        // switch.
        const bool closed = verb == "press" || (verb == "toggle" && !board.SwitchClosed(number));
        board.SetSwitch(number, closed);
        return {};
    }
    if (verb == "unplug") {
        board.Unplug();
        return {};
    }
    if (verb == "plug") {
        std::string error;
        if (!board.Plug(error)) {
            ok = false;
            return error + "\n";
        }
        return {};
    }
    if (verb == "fault") {
        BoardFault fault = BoardFault::None;
        if (!ParseBoardFault(argument, fault)) {
            ok = false;
            return "fault must be none, silent or garbage\n";
        }
        board.SetFault(fault);
        return {};
    }
    // Only the exact argument "--json" selects JSON; any other argument gives the text form.
    if (verb == "state") return FormatState(board, mProducts[index], argument == "--json");
    ok = false;
    return "unknown command " + verb + "\n";
}

void BoardService::ControlLoop() {
    std::vector<pollfd> fds;
    // Slot 0 is the wake eventfd; slot i + 1 is the listening socket of board i.
    fds.push_back({mWake.Get(), POLLIN, 0});
    for (const auto& control : mControl) fds.push_back({control.Get(), POLLIN, 0});
    for (;;) {
        for (auto& fd : fds) fd.revents = 0;
        // The poll waits without a time limit. An interrupted poll is retried, and any other error
        // ends the loop.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake fd is checked first, so connections still pending when Stop is called go
        // unanswered.
        if (fds[0].revents != 0) return;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            device::hid::UniqueFd client(::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.Valid()) continue;
            std::uint8_t request[device::hid::wire::kMaxMessage];
            // One request per connection, waited for up to kControlTimeoutMs. An empty or failed
            // receive drops the client with no reply.
            const int got = device::hid::ReceiveMessage(client.Get(), request, sizeof request, kControlTimeoutMs);
            if (got <= 0) continue;
            bool ok = true;
            const std::string reply =
                Handle(i - 1, std::string(reinterpret_cast<const char*>(request), static_cast<std::size_t>(got)), ok);
            // The reply is one status byte, kOk or kRefused, followed by the text Handle returned.
            std::string message(1, ok ? kOk : kRefused);
            message += reply;
            device::hid::SendMessage(client.Get(), reinterpret_cast<const std::uint8_t*>(message.data()),
                                     message.size());
        }
    }
}

bool SendControl(const std::filesystem::path& runtimeFolder, const std::string& serial, const std::string& command,
                 std::string& reply) {
    device::hid::UniqueFd fd = device::hid::ConnectSeqPacket(runtimeFolder / kControlFolder / serial);
    if (!fd.Valid()) {
        reply = "no board with serial number " + serial + " is being served (start one with ksv-board serve)\n";
        return false;
    }
    if (!device::hid::SendMessage(fd.Get(), reinterpret_cast<const std::uint8_t*>(command.data()), command.size())) {
        reply = "the board server did not take the command\n";
        return false;
    }
    // Room for a reply of up to kMaxReply bytes, status byte included.
    std::string buffer(kMaxReply, '\0');
    const int got = device::hid::ReceiveMessage(fd.Get(), reinterpret_cast<std::uint8_t*>(buffer.data()),
                                                buffer.size(), kControlTimeoutMs);
    if (got <= 0) {
        reply = "the board server did not answer\n";
        return false;
    }
    // got is at least 1 here, so stripping the status byte cannot underflow. The call succeeds
    // only when that byte is kOk.
    reply = buffer.substr(1, static_cast<std::size_t>(got) - 1);
    return buffer[0] == kOk;
}

}  // namespace boardemu
