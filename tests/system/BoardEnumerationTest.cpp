// The program's view of boards served by a real ksv-board process: which
// boards it opens, their keys and products, its handle table, and closing
// while a read waits.
#include "device/KestrovaControllers.h"
#include "platform/LastError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Members are built in declaration order, so the isolated folders and their environment variables
// exist before the board server is spawned and the controllers are made. They are destroyed in
// reverse: the controllers close before the server ends, and the folders go last.
class BoardEnumerationTest : public ::testing::Test {
protected:
    // Starts `ksv-board serve` with the arguments and waits until it is ready.
    void Serve(std::vector<std::string> args) {
        // Puts the tool path and the "serve" command in front, so each argument is one board
        // written as product:serial. The tests match these with FindByBoardProduct: "4102:AB12" is
        // found by 0x41, 0x02.
        args.insert(args.begin(), {(testsupport::BinDir() / "ksv-board").string(), "serve"});
        server = std::make_unique<testsupport::ChildProcess>(args);
        ASSERT_TRUE(server->Started());
        // Each line may take up to 20 s. A time-out or end of output fails the assertion, which
        // returns only from this helper, so the calling test's next assertions fail in turn.
        for (;;) {
            auto line = server->ReadLine(20s);
            ASSERT_TRUE(line) << "ksv-board serve did not get ready";
            if (*line == "ready") return;
        }
    }

    // The serials' keys from the controller map, as a sorted set, so the order of opening does not
    // matter.
    std::set<std::string> Keys() const {
        std::set<std::string> keys;
        for (const auto& [key, controller] : controllers.Controllers()) keys.insert(key);
        return keys;
    }

    testsupport::IsolatedFolders folders;
    std::unique_ptr<testsupport::ChildProcess> server;
    device::CKestrovaControllers controllers;
};

TEST_F(BoardEnumerationTest, TwoBoardsOpenWithTheirKeysAndProducts) {
    Serve({"4102:AB12", "3323:CD34"});
    ASSERT_TRUE(controllers.OpenAll());
    EXPECT_TRUE(controllers.OpenAll()) << "opening again keeps what is open";
    EXPECT_EQ(controllers.Count(), 2);
    EXPECT_EQ(Keys(), (std::set<std::string>{"03EA-AB12", "03EA-CD34"}));

    // The product is given as two bytes. The result maps serial to controller, which the lookups
    // by "AB12" and "CD34" rely on.
    auto panel = controllers.FindByBoardProduct(0x41, 0x02);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_EQ(panel.begin()->first, "AB12");
    // The text form finds the same board as the bytes would: "33" and "23" match the board served
    // as 3323.
    auto byText = controllers.FindByBoardProduct("33", "23");
    ASSERT_EQ(byText.size(), 1u);
    EXPECT_EQ(byText.begin()->first, "CD34");
    EXPECT_TRUE(controllers.FindByBoardProduct(0x41, 0x03).empty());

    // "32E2" is served by no board, so only two of the three products match.
    std::list<std::string> products{"4102", "3323", "32E2"};
    auto both = controllers.FindByBoardProducts(products);
    EXPECT_TRUE(products.empty()) << "the list is consumed";
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both["AB12"], panel["AB12"]);
    EXPECT_EQ(both["CD34"], byText["CD34"]);

    controllers.CloseAll();
    EXPECT_EQ(controllers.Count(), 0);
    EXPECT_TRUE(controllers.Controllers().empty());
}

TEST_F(BoardEnumerationTest, BoardWithoutItsSecondInterfaceIsNotOffered) {
    Serve({"4102:AB12", "4102:HALF", "--second-interface-missing", "HALF"});
    ASSERT_TRUE(controllers.OpenAll());
    EXPECT_EQ(Keys(), (std::set<std::string>{"03EA-AB12"}));
}

TEST_F(BoardEnumerationTest, NoBoardsMeansNothingToOpen) {
    EXPECT_FALSE(controllers.OpenAll());
    EXPECT_EQ(controllers.Count(), 0);
}

TEST_F(BoardEnumerationTest, ThirtyThreeBoardsGiveThirtyTwoControllers) {
    std::vector<std::string> boards;
    // Serials run B100 to B132, all distinct; the layer takes only 32 of the 33.
    for (int i = 0; i < 33; ++i) boards.push_back("4102:B" + std::to_string(100 + i));
    Serve(boards);
    ASSERT_TRUE(controllers.OpenAll());
    EXPECT_EQ(controllers.Count(), 32);
    EXPECT_EQ(controllers.Controllers().size(), 32u);
    auto& layer = controllers.Layer();
    EXPECT_EQ(layer.DeviceCount(), 32);
    // Device numbers start at 1. Both 0 and DeviceCount() + 1 = 33 are out of range: they give
    // handle 0 and set ERROR_INVALID_PARAMETER, while 32, the last board, gives a real handle.
    for (int n : {0, layer.DeviceCount() + 1}) {
        // Clearing the error first shows that this call set it.
        platform::SetLastError(0);
        EXPECT_EQ(layer.DeviceHandle(n), 0u) << n;
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER) << n;
    }
    EXPECT_NE(layer.DeviceHandle(32), 0u);
}

TEST_F(BoardEnumerationTest, ClosingWakesAReadThatWaitsWithoutLimit) {
    Serve({"4102:AB12"});
    ASSERT_TRUE(controllers.OpenAll());
    auto& layer = controllers.Layer();
    const device::BoardHandle handle = layer.DeviceHandle(1);
    std::atomic<bool> started{false};
    auto read = std::async(std::launch::async, [&] {
        std::uint8_t report[8];
        // The flag only says the thread has reached the read. The 50 ms check below gives the read
        // time to block.
        started = true;
        const int got = layer.DeviceRead(handle, 1, report, sizeof report);  // no time-out set: waits for ever
        return std::make_pair(got, platform::GetLastError());
    });
    while (!started) std::this_thread::yield();
    EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout) << "nothing to read yet";
    // CloseAll must wake the blocked read, which then returns 0 with ERROR_TIMEOUT within the 5 s
    // allowed.
    controllers.CloseAll();
    ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
    const auto [got, error] = read.get();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(error, platform::ERROR_TIMEOUT);
}

TEST_F(BoardEnumerationTest, ClosingEndsASwitchThread) {
    Serve({"4102:AB12"});
    ASSERT_TRUE(controllers.OpenAll());
    device::CKestrovaController& controller = *controllers.Controllers().begin()->second;
    // The callback accepts every report by returning 1. The thread must be running before the
    // close, so that CloseAll has a thread to end.
    ASSERT_TRUE(controller.EnableSwitches(true, [](const char*, int, int, void*) { return 1; }, nullptr, true));
    ASSERT_TRUE(controller.IsSwitchThreadRunning());
    const auto start = std::chrono::steady_clock::now();
    controllers.CloseAll();
    // CloseAll must end the running switch thread and return well within 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(controllers.Controllers().empty());
}

}  // namespace
