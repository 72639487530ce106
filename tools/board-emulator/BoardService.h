#pragma once

#include "board-emulator/VirtualBoard.h"
#include "device/hid/UniqueFd.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace boardemu {

// What `ksv-board serve` was asked to serve.
struct ServedBoard {
    std::string product;  // "4102", "3323", "4103", "32E2" or "FFFF"
    std::string serial;   // 1..8 characters
    bool secondInterfaceMissing = false;
};

// The boards of one `serve`, and the control sockets through which the
// other commands reach them (<runtime>/board-control/<serial>).
class BoardService {
public:
    explicit BoardService(std::filesystem::path runtimeFolder);
    ~BoardService();  // unplugs every board and removes the control sockets
    BoardService(const BoardService&) = delete;
    BoardService& operator=(const BoardService&) = delete;

    // Plugs every board in; false with `error` set when one cannot be served.
    bool Start(const std::vector<ServedBoard>& boards, std::string& error);
    void Stop();

    const std::vector<std::unique_ptr<VirtualBoard>>& Boards() const { return mBoards; }
    const std::string& ProductOf(std::size_t index) const { return mProducts[index]; }

    // Runs one control command on the board; the reply text, with `ok` false
    // for a refused command.
    std::string Handle(std::size_t index, const std::string& command, bool& ok);

private:
    void ControlLoop();

    const std::filesystem::path mRuntime;
    std::vector<std::unique_ptr<VirtualBoard>> mBoards;
    std::vector<std::string> mProducts;
    std::vector<device::hid::UniqueFd> mControl;  // one listening socket per board, same order
    std::vector<std::filesystem::path> mControlPaths;
    device::hid::UniqueFd mWake;
    std::thread mControlThread;
};

// Sends one command to the `serve` that serves `serial`. False with the
// reason in `reply` when no such board is served or it refused the command.
bool SendControl(const std::filesystem::path& runtimeFolder, const std::string& serial, const std::string& command,
                 std::string& reply);

// The EEPROM contents of a product text; false for an unknown product.
bool ProductEeprom(const std::string& product, EepromImage& image);

// A switch number as the commands take it: 1 to 3 digits, 1..128.
bool ParseSwitch(const std::string& text, int& number);

}  // namespace boardemu
