#pragma once

// The frame bound to an emulated board in this process, as the program binds
// a real one at start.
#include "EmulatedHidBackend.h"
#include "TestSupport.h"

#include "device/KestrovaControllers.h"
#include "frame/MainFrame.h"

#include <memory>
#include <string>

namespace frametest {

// Plugs an emulated 4103 board with `serial` and opens the frame's controllers
// over it, with the description plug-ins from beside the tests.
inline std::shared_ptr<boardemu::BoardEmulator> OpenOverEmulatedBoard(frame::CMainFrame& frame, std::u16string serial) {
    frame.SetProgramFolder(testsupport::BinDir());
    auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
    auto board = backend->Plug(devicetest::MakeBoard(std::move(serial), 0x03EA, boardemu::BoardProduct::P4103));
    frame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
    frame.OpenControllers();
    return board;
}

}  // namespace frametest
