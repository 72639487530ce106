#pragma once

#include "FakeTrackerHost.h"

#include "tracker/KestrovaModuleTracker.h"

#include "EmulatedHidBackend.h"
#include "device/DeviceAccessLayer.h"
#include "device/KestrovaController.h"

#include <gtest/gtest.h>

#include <memory>

namespace trackertest {

// A fake frame and one emulated board (serial "0A1B2C3D") opened through the
// device layer: where every module tracker test starts.
class TrackerBoardTest : public ::testing::Test {
protected:
    // Plugs the board in, opens it and adds the tree's root item.
    void Open(boardemu::BoardProduct product) {
        board = backend.Plug(devicetest::MakeBoard(u"0A1B2C3D", 0x03EA, product));
        layer = std::make_unique<device::DeviceAccessLayer>(backend);
        handle = layer->DeviceOpenAll();
        ASSERT_NE(handle, 0u);
        controller = std::make_unique<device::CKestrovaController>(*layer, handle);
        root = host.tree.InsertItem(0, "Kestrova", "Kestrova Controller", tracker::TreeImage::Root);
    }

    // The tracker goes before the controller it drives, and that before the layer.
    void TearDown() override {
        tracker.reset();
        controller.reset();
        layer.reset();
    }

    testsupport::IsolatedFolders folders;
    FakeTrackerHost host {folders.Data()};
    devicetest::EmulatedHidBackend backend;
    std::shared_ptr<boardemu::BoardEmulator> board;
    std::unique_ptr<device::DeviceAccessLayer> layer;
    device::BoardHandle handle = 0;
    std::unique_ptr<device::CKestrovaController> controller;
    std::unique_ptr<tracker::CKestrovaModuleTracker> tracker;
    tracker::TreeHandle root = 0;
};

}  // namespace trackertest
