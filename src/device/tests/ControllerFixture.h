#pragma once

#include "EmulatedHidBackend.h"

#include "device/DeviceAccessLayer.h"
#include "device/KestrovaController.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace devicetest {

// One emulated board, opened by a device access layer, with its controller.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override { Open(MakeBoard()); }

    void Open(std::shared_ptr<boardemu::BoardEmulator> emulated) {
        controller.reset();
        layer.reset();
        board = emulated;
        backend = std::make_unique<EmulatedHidBackend>();
        backend->Plug(emulated);
        layer = std::make_unique<device::DeviceAccessLayer>(*backend);
        handle = layer->DeviceOpenAll();
        ASSERT_NE(handle, 0u);
        controller = std::make_unique<device::CKestrovaController>(*layer, handle);
    }

    // Reports the board received on an interface since the log was cleared.
    std::size_t Sent(int iface) const { return board->OutputReportCount(iface); }
    std::vector<std::uint8_t> LastSent(int iface) const {
        auto all = board->OutputReports(iface);
        return all.empty() ? std::vector<std::uint8_t>{} : all.back();
    }

    static bool WaitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Runs `work` on its own thread and waits up to `limit` for it. Work
    // that is still waiting then is released by closing the layer (every
    // waiting read returns), so a hang fails the test instead of hanging it.
    bool FinishesWithin(std::chrono::milliseconds limit, const std::function<void()>& work) {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::thread worker([&] {
            work();
            std::lock_guard lock(mutex);
            finished = true;
            done.notify_all();
        });
        bool inTime = false;
        {
            std::unique_lock lock(mutex);
            inTime = done.wait_for(lock, limit, [&] { return finished; });
        }
        if (!inTime) layer->DeviceCloseAll();
        worker.join();
        return inTime;
    }

    testsupport::IsolatedFolders folders;
    std::shared_ptr<boardemu::BoardEmulator> board;
    std::unique_ptr<EmulatedHidBackend> backend;
    std::unique_ptr<device::DeviceAccessLayer> layer;
    device::BoardHandle handle = 0;
    std::unique_ptr<device::CKestrovaController> controller;
};

}  // namespace devicetest
