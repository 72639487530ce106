/*
 * Merges the added backends into one: Enumerate asks each in the order Add received them, keeps
 * the first entry for each path and records which backend listed it, and Open hands a path to that
 * backend. Open finds only paths from the latest Enumerate, so enumeration has to come first.
 */
#include "device/hid/CompositeHidBackend.h"

#include "device/hid/HidApiBackend.h"
#include "device/hid/VirtualBoardBackend.h"

namespace device::hid {

void CompositeHidBackend::Add(std::unique_ptr<IHidBackend> backend) { mBackends.push_back(std::move(backend)); }

std::vector<HidInterfaceInfo> CompositeHidBackend::Enumerate() {
    std::vector<HidInterfaceInfo> all;
    std::map<std::string, IHidBackend*> owners;
    for (auto& backend : mBackends) {
        for (auto& info : backend->Enumerate()) {
            // Two backends could never name the same board: keep the first.
            if (!owners.emplace(info.path, backend.get()).second) continue;
            all.push_back(std::move(info));
        }
    }
    // Each Enumerate replaces the whole map, so a path that has since disappeared can no longer be
    // opened; the lock covers only this swap, never the backend calls.
    std::lock_guard lock(mLock);
    mOwners = std::move(owners);
    return all;
}

std::unique_ptr<IHidDevice> CompositeHidBackend::Open(const std::string& path) {
    IHidBackend* owner = nullptr;
    {
        std::lock_guard lock(mLock);
        auto found = mOwners.find(path);
        if (found == mOwners.end()) return nullptr;
        owner = found->second;
    }
    return owner->Open(path);
}

std::unique_ptr<IHidBackend> MakeSystemBackend() {
    auto composite = std::make_unique<CompositeHidBackend>();
    // Added first, so its entries win whenever both backends list the same path.
    composite->Add(std::make_unique<HidApiBackend>(MakeLibHidApi()));
    composite->Add(std::make_unique<VirtualBoardBackend>(VirtualBoardBackend::DefaultFolder()));
    return composite;
}

}  // namespace device::hid
