#pragma once

#include "board-emulator/BoardEmulator.h"
#include "device/hid/UniqueFd.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace boardemu {

// One board served to other processes through a socket in the boards
// folder, named after its serial number. Plugging creates the socket (by a
// rename, so it appears whole); unplugging removes it and drops every
// connection, and the next plug starts the firmware afresh as power does.
// Switches are the world's: they stay as they are across unplugging.
class VirtualBoard {
public:
    // `interfaces`: bit n set = interface n is offered (3 for a sound board).
    VirtualBoard(std::filesystem::path boardsFolder, BoardIdentity identity, EepromImage eeprom,
                 std::uint8_t interfaces = 0x03);
    ~VirtualBoard();  // unplugs
    VirtualBoard(const VirtualBoard&) = delete;
    VirtualBoard& operator=(const VirtualBoard&) = delete;

    // False with `error` set when the socket cannot be made (another board
    // with this serial is being served, or the folder is not writable).
    bool Plug(std::string& error);
    void Unplug();
    bool IsPlugged() const;

    // The board's firmware as it runs now.
    std::shared_ptr<BoardEmulator> Board() const;
    const BoardIdentity& Identity() const { return mIdentity; }
    std::string SerialText() const;
    std::filesystem::path SocketPath() const;

    void SetSwitch(int number, bool closed);
    bool SwitchClosed(int number) const;
    // The fault stays across unplugging, as a broken board stays broken.
    void SetFault(BoardFault fault);
    BoardFault Fault() const;
    // The world's matrix: bit set = switch closed.
    std::array<std::uint16_t, 8> Switches() const;

private:
    struct Connection;
    void AcceptLoop();
    void Serve(device::hid::UniqueFd fd);
    void ReapFinished();
    void StopConnections();

    const std::filesystem::path mFolder;
    const BoardIdentity mIdentity;
    const EepromImage mEeprom;
    const std::uint8_t mInterfaces;

    std::mutex mPlugLock;      // held through a whole Plug or Unplug: one of them at a time
    mutable std::mutex mLock;  // guards mBoard, mPlugged, mSwitches, mListen, mConnections and mAcceptThread
    std::shared_ptr<BoardEmulator> mBoard;
    bool mPlugged = false;
    std::array<std::uint16_t, 8> mSwitches{};
    BoardFault mFault = BoardFault::None;
    device::hid::UniqueFd mListen;
    device::hid::UniqueFd mWake;  // readable when the accept loop must end
    std::thread mAcceptThread;
    std::list<std::unique_ptr<Connection>> mConnections;
};

}  // namespace boardemu
