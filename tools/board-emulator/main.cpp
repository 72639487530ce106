// ksv-board: virtual boards for the program, and the commands that work
// their switches and cables while they run.
#include "board-emulator/BoardService.h"
#include "board-emulator/BoardWindow.h"
#include "platform/Folders.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Usage errors exit with 2 and runtime failures with 1.
constexpr int kBadArguments = 2;
// The serial becomes a socket file name, so its length is kept short.
constexpr std::size_t kMaxSerialChars = 8;

const char kUsage[] =
    "Usage: ksv-board COMMAND [ARGUMENTS]\n"
    "\n"
    "Virtual boards that the program finds and drives exactly like USB boards.\n"
    "\n"
    "Commands:\n"
    "  serve PRODUCT:SERIAL [PRODUCT:SERIAL ...] [--window]\n"
    "                       run virtual boards until stopped (Ctrl+C)\n"
    "  press SERIAL N       close switch N (1..128) of a served board\n"
    "  release SERIAL N     open switch N\n"
    "  toggle SERIAL N      flip switch N\n"
    "  unplug SERIAL        pull the board's cable\n"
    "  plug SERIAL          plug it back in\n"
    "  fault SERIAL silent|garbage|none\n"
    "                       make the board stop answering, answer garbage,\n"
    "                       or answer properly again\n"
    "  state SERIAL [--json]\n"
    "                       print the board's modes, LEDs, ports and digits\n"
    "\n"
    "Run 'ksv-board COMMAND --help' for the details of a command.\n";

const char kServeHelp[] =
    "Usage: ksv-board serve PRODUCT:SERIAL [PRODUCT:SERIAL ...] [--window]\n"
    "                       [--second-interface-missing SERIAL]\n"
    "\n"
    "Runs one virtual board per PRODUCT:SERIAL until stopped with Ctrl+C or\n"
    "SIGTERM. Each board appears to the program as a board being plugged in,\n"
    "and disappears as one being pulled when serve ends.\n"
    "\n"
    "  PRODUCT   the board product in its EEPROM: 4102, 3323, 4103, 32E2,\n"
    "            FFFF for a board whose EEPROM was never programmed, or 7E57\n"
    "            for the tests' display board (a 4103 with 7-segment displays\n"
    "            in its description, which only the tests' plug-in has)\n"
    "  SERIAL    the USB serial number: 1 to 8 letters, digits, '-' or '_'\n"
    "  --window  show each board in a window: its LEDs, 7-segment digits and\n"
    "            port pins as the program drives them, and its switches as\n"
    "            buttons (click: momentary; right-click: latched)\n"
    "  --second-interface-missing SERIAL\n"
    "            offer only the first HID interface of that board, as a\n"
    "            faulty board does (the program must not use it)\n"
    "\n"
    "Prints \"serving PRODUCT:SERIAL\" for each board and then \"ready\".\n"
    "The boards live in the runtime folder ($KESTROVA_RUNTIME_DIR).\n";

const char kSwitchHelp[] =
    "Usage: ksv-board press|release|toggle SERIAL N\n"
    "\n"
    "Closes (press), opens (release) or flips (toggle) switch N, 1..128, of\n"
    "the served board with that serial number. A switch stays as it is set\n"
    "until changed again, also while the board is unplugged.\n";

const char kCableHelp[] =
    "Usage: ksv-board unplug|plug SERIAL\n"
    "\n"
    "Pulls the served board's cable (the program sees the board removed and\n"
    "its reads and writes fail), or plugs it back in (the program sees a new\n"
    "board arrive; the board starts afresh, as after power-up).\n";

const char kFaultHelp[] =
    "Usage: ksv-board fault SERIAL silent|garbage|none\n"
    "\n"
    "Makes the served board misbehave while it stays plugged in:\n"
    "  silent   it takes every request and answers nothing (no I2C or pin\n"
    "           replies, no switch frames)\n"
    "  garbage  it answers every request with a report of an unknown id\n"
    "  none     it answers properly again\n"
    "The fault stays across unplug and plug until changed.\n";

const char kStateHelp[] =
    "Usage: ksv-board state SERIAL [--json]\n"
    "\n"
    "Prints the served board's modes, its 8 LED rows, its four port bytes\n"
    "and the text each run of 7-segment digits shows. With --json: one JSON\n"
    "object with the keys serial, product, plugged, leds_enabled,\n"
    "iic_enabled, switch_mode, fault, led_rows (8 arrays of 4 numbers), ports\n"
    "(4 numbers) and lit_leds (the lit LED numbers 1..256, ascending).\n";

// Prints to stderr and returns the usage exit code, so callers can write `return
// BadArguments(...)`.
int BadArguments(const std::string& message) {
    std::fprintf(stderr, "ksv-board: %s\nRun 'ksv-board --help' for usage.\n", message.c_str());
    return kBadArguments;
}

// `--help` or `-h` anywhere among a command's arguments shows that command's help, even when other
// arguments are wrong.
bool IsHelp(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

// A serial number becomes a file name: only safe characters.
bool CheckSerial(const std::string& serial, std::string& error) {
    if (serial.empty()) {
        error = "a serial number is needed";
        return false;
    }
    if (serial.size() > kMaxSerialChars) {
        error = "serial number \"" + serial + "\" is longer than 8 characters";
        return false;
    }
    for (char c : serial) {
        const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                          c == '_';
        if (!safe) {
            error = "serial number \"" + serial + "\" may hold only letters, digits, '-' and '_'";
            return false;
        }
    }
    return true;
}

// Only checks that one of the three variables is set and non-empty; it does not try to connect to
// a display.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Blocks the stop signals in every thread; the caller waits for them.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

// Every argument is checked before anything is created, so a bad argument never leaves a board
// half served. Options may appear anywhere among the boards.
int Serve(const std::vector<std::string>& args, int argc, char** argv) {
    if (IsHelp(args)) {
        std::fputs(kServeHelp, stdout);
        return 0;
    }
    std::vector<boardemu::ServedBoard> boards;
    std::vector<std::string> missingSecond;
    bool window = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--window") {
            window = true;
            continue;
        }
        if (a == "--second-interface-missing") {
            if (i + 1 >= args.size()) return BadArguments("--second-interface-missing needs a serial number");
            // The serial after the option is consumed here and matched against the boards only
            // after all arguments are read.
            missingSecond.push_back(args[++i]);
            continue;
        }
        // Any other argument starting with "--" is refused, for example "--json".
        if (a.rfind("--", 0) == 0) return BadArguments("unknown option " + a);
        // The split is at the first colon, so "4102:A:B" gives serial "A:B", which CheckSerial
        // then refuses.
        const auto colon = a.find(':');
        if (colon == std::string::npos) return BadArguments("expected PRODUCT:SERIAL, got \"" + a + "\"");
        boardemu::ServedBoard board;
        board.product = a.substr(0, colon);
        board.serial = a.substr(colon + 1);
        // The image is only used to check the product name; the service builds the boards itself
        // from ServedBoard.
        boardemu::EepromImage image{};
        if (!boardemu::ProductEeprom(board.product, image)) {
            return BadArguments("unknown product \"" + board.product + "\" (use 4102, 3323, 4103, 32E2, FFFF or 7E57)");
        }
        std::string error;
        if (!CheckSerial(board.serial, error)) return BadArguments(error);
        for (const auto& other : boards) {
            if (other.serial == board.serial) return BadArguments("serial number " + board.serial + " given twice");
        }
        boards.push_back(board);
    }
    if (boards.empty()) return BadArguments("serve needs at least one PRODUCT:SERIAL");
    // The duplicate check above allows only one board per serial, so each serial here marks at
    // most one board.
    for (const auto& serial : missingSecond) {
        bool found = false;
        for (auto& board : boards) {
            if (board.serial == serial) board.secondInterfaceMissing = found = true;
        }
        if (!found) return BadArguments("--second-interface-missing names no served board: " + serial);
    }
    // Window support and a display are checked before the runtime folder and the signals.
    if (window && !boardemu::BoardWindowsAvailable()) {
        std::fprintf(stderr, "ksv-board: this build has no window support\n");
        return 1;
    }
    if (window && !HasDisplay()) {
        std::fprintf(stderr, "ksv-board: --window needs a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n");
        return 1;
    }

    const auto runtime = platform::RuntimeFolder();
    if (runtime.empty()) {
        std::fprintf(stderr, "ksv-board: no usable runtime folder (set KESTROVA_RUNTIME_DIR)\n");
        return 1;
    }
    sigset_t stop = StopSignals();
    boardemu::BoardService service(runtime);
    std::string error;
    if (!service.Start(boards, error)) {
        std::fprintf(stderr, "ksv-board: %s\n", error.c_str());
        return 1;
    }
    // "ready" comes only after Start has succeeded for all boards. The flush matters when stdout
    // is a pipe, where output is otherwise held in a buffer.
    for (const auto& board : boards) std::printf("serving %s:%s\n", board.product.c_str(), board.serial.c_str());
    std::printf("ready\n");
    std::fflush(stdout);
    // The window code waits for the stop signals itself and stops the service.
    if (window) return boardemu::RunBoardWindows(service, stop, argc, argv);
    int signal = 0;
    // Returns when any of the three blocked signals is pending.
    sigwait(&stop, &signal);
    service.Stop();
    return 0;
}

// Turns a command line into one text request for the board with that serial, such as "press 7" for
// `press A1 7` or "state --json". SendControl carries it, and its reply goes to stdout on success
// or stderr on failure.
int Control(const std::string& command, const std::vector<std::string>& args) {
    const bool switchCommand = command == "press" || command == "release" || command == "toggle";
    const bool stateCommand = command == "state";
    const bool faultCommand = command == "fault";
    if (IsHelp(args)) {
        // unplug and plug share the cable help.
        std::fputs(switchCommand  ? kSwitchHelp
                   : stateCommand ? kStateHelp
                   : faultCommand ? kFaultHelp
                                  : kCableHelp,
                   stdout);
        return 0;
    }
    // The serial is checked before any command-specific argument, so an invalid serial is reported
    // first.
    if (args.empty()) return BadArguments(command + " needs a serial number");
    std::string error;
    if (!CheckSerial(args[0], error)) return BadArguments(error);
    std::string request = command;
    if (switchCommand) {
        if (args.size() != 2) return BadArguments(command + " needs SERIAL and a switch number");
        const std::string& n = args[1];
        int number = 0;
        if (!boardemu::ParseSwitch(n, number)) {
            return BadArguments("switch \"" + n + "\" is not a number from 1 to 128");
        }
        // The number goes out as ParseSwitch read it, written again in decimal.
        request += " " + std::to_string(number);
    } else if (faultCommand) {
        boardemu::BoardFault fault = boardemu::BoardFault::None;
        if (args.size() != 2 || !boardemu::ParseBoardFault(args[1], fault)) {
            return BadArguments("fault takes SERIAL and one of silent, garbage, none");
        }
        request += " " + args[1];
    } else if (stateCommand) {
        if (args.size() > 2 || (args.size() == 2 && args[1] != "--json")) {
            return BadArguments("state takes SERIAL and optionally --json");
        }
        if (args.size() == 2) request += " --json";
    } else if (args.size() != 1) {
        return BadArguments(command + " takes only a serial number");
    }
    const auto runtime = platform::RuntimeFolder();
    std::string reply;
    // With no runtime folder SendControl is not called and `reply` stays empty, so the exit is 1
    // and nothing is printed.
    const bool ok = !runtime.empty() && boardemu::SendControl(runtime, args[0], request, reply);
    std::fputs(reply.c_str(), ok ? stdout : stderr);
    return ok ? 0 : 1;
}

}  // namespace

// No command prints usage to stderr with exit 2, while the help forms print it to stdout with exit
// 0.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kBadArguments;
    }
    const std::string command = argv[1];
    // The program name and the command are left out of `args`.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "serve") return Serve(args, argc, argv);
    if (command == "press" || command == "release" || command == "toggle" || command == "unplug" ||
        command == "plug" || command == "state" || command == "fault") {
        return Control(command, args);
    }
    return BadArguments("unknown command \"" + command + "\"");
}
