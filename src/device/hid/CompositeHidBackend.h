#pragma once

#include "device/hid/HidBackend.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace device::hid {

// All boards of several backends, as one backend: enumerates each in turn
// and opens a path with the backend that listed it.
class CompositeHidBackend : public IHidBackend {
public:
    void Add(std::unique_ptr<IHidBackend> backend);

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<IHidDevice> Open(const std::string& path) override;

private:
    std::vector<std::unique_ptr<IHidBackend>> mBackends;
    std::mutex mLock;  // guards mOwners
    std::map<std::string, IHidBackend*> mOwners;  // path → the backend that listed it last
};

// Real boards through hidapi-libusb and virtual boards in the runtime folder.
std::unique_ptr<IHidBackend> MakeSystemBackend();

}  // namespace device::hid
