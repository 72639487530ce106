// Second process for the identification tests: opens an emulated board with
// the given serial number and an empty EEPROM, asks its controller for the
// board's identity and prints what it got and how many reports it sent.
#include "EmulatedHidBackend.h"

#include "device/DeviceAccessLayer.h"
#include "device/KestrovaController.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: board-info-reader SERIAL\n");
        return 2;
    }
    const std::string serial = argv[1];
    devicetest::EmulatedHidBackend backend;
    auto board = backend.Plug(devicetest::MakeBoard(std::u16string(serial.begin(), serial.end()), 0x03EA,
                                                    boardemu::BoardProduct::Empty));
    device::DeviceAccessLayer layer(backend);
    const device::BoardHandle handle = layer.DeviceOpenAll();
    if (handle == 0) return 1;
    device::CKestrovaController controller(layer, handle);
    const bool ok = controller.ReadBoardInfo(false);
    const device::BoardInfo info = controller.GetBoardInfo();
    std::printf("ok=%d product=%s date=%s leds=%d reports=%zu\n", ok ? 1 : 0, info.szProduct.c_str(),
                info.szDate.c_str(), info.ledCount, board->OutputReportCount(0) + board->OutputReportCount(1));
    std::fflush(stdout);
    return 0;
}
