#pragma once

#include "device/hid/HidBackend.h"

#include <filesystem>

namespace device::hid {

// Virtual boards served by another process (ksv-board) over local sockets,
// one per board, in `folder` (<runtime>/boards). A board exists while its
// socket does; unplugging it closes every connection, so reads and writes
// fail just as they do on a pulled USB board.
class VirtualBoardBackend : public IHidBackend {
public:
    explicit VirtualBoardBackend(std::filesystem::path folder);

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<IHidDevice> Open(const std::string& path) override;

    // <runtime>/boards, or empty when there is no runtime folder.
    static std::filesystem::path DefaultFolder();

private:
    std::filesystem::path mFolder;
};

}  // namespace device::hid
