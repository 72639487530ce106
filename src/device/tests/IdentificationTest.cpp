/*
 * Checks how CKestrovaController identifies a board by reading its EEPROM over I2C. The tests
 * cover the records of the shipped images, rules for single EEPROM fields, and failures that must
 * leave the record unchanged. They also cover the sharing of I2C mode, the read record and the
 * per-serial board lock with a second controller, a second process and a foreign lock holder.
 * Boards come from BoardWith or MakeBoard and are opened through the fixture's Open, which the
 * table-driven tests call once per case.
 */
#include "ControllerFixture.h"

#include "platform/NamedMutex.h"

#include <atomic>

namespace {

using namespace std::chrono_literals;
using boardemu::BoardProduct;
using devicetest::ControllerFixture;
using devicetest::MakeBoard;
// The fault test requires a failed identification to end in under three of these reply waits.
constexpr int kReplyWaitMs = device::CKestrovaController::kReplyWaitMs;

// Unlike MakeBoard, this takes any EEPROM image. Only the serial is set, and the other identity
// fields keep their defaults.
std::shared_ptr<boardemu::BoardEmulator> BoardWith(const boardemu::EepromImage& image, std::u16string serial) {
    boardemu::BoardIdentity identity;
    identity.serial = std::move(serial);
    return std::make_shared<boardemu::BoardEmulator>(identity, image);
}

class Identification : public ControllerFixture {};

TEST_F(Identification, ShippedEepromsGiveTheirRecords) {
    struct Case {
        BoardProduct product;
        const char* text;
        std::int32_t ledCount;
        const char* date;
        std::uint32_t features;
        std::uint8_t high, low;
    };
    // Columns: image, product text, LED count, date, feature flags, then the two product bytes
    // that GetBoardProduct returns for chip 1. The Empty image reads as product FFFF with no LEDs,
    // no date and no flags.
    const Case cases[] = {
        {BoardProduct::P4102, "4102", 256, "11/05/09", 0x0101, 0x41, 0x02},
        {BoardProduct::P3323, "3323", 64, "03/14/10", 0x0501, 0x33, 0x23},
        {BoardProduct::P4103, "4103", 128, "07/22/10", 0x2101, 0x41, 0x03},
        {BoardProduct::P32E2, "32E2", 0, "01/18/11", 0x0001, 0x32, 0xE2},
        {BoardProduct::Empty, "FFFF", 0, "", 0, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        // Each case reopens the fixture with a fresh board, all under the same serial.
        Open(BoardWith(boardemu::PresetEeprom(c.product), u"00001A2B"));
        ASSERT_TRUE(controller->ReadBoardInfo(false)) << c.text;
        const device::BoardInfo info = controller->GetBoardInfo();
        EXPECT_EQ(info.szProduct, c.text);
        EXPECT_EQ(info.ledCount, c.ledCount) << c.text;
        EXPECT_EQ(info.szDate, c.date) << c.text;
        EXPECT_EQ(info.dwFeatures, c.features) << c.text;
        std::uint8_t high = 0, low = 0;
        ASSERT_TRUE(controller->GetBoardProduct(&high, &low, 1, false));
        EXPECT_EQ(high, c.high) << c.text;
        EXPECT_EQ(low, c.low) << c.text;
        // Identification switches I2C mode on for the read, and this checks that it is switched
        // off again afterwards.
        EXPECT_FALSE(board->IicMode()) << "I2C mode was off before and must be off after";
    }
}

TEST_F(Identification, EepromFieldRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> bytes;  // address, value
        std::function<void(const device::BoardInfo&)> check;
    };
    // Traced from the expectations: LEDs 1..0x40 count 0x40-1+1 = 64, and a last LED of 0 stands
    // for 256, so 5..0 counts 256-5+1 = 252. Range B 0..5 counts 6, range A 3..10 counts 8. The
    // LED range counts only with bit 0x01 of byte 0x66, as the case without it shows. Bytes
    // 0x83..0x85 give month, day and year, and one byte of 100 blanks the date. Bytes 0x90 and
    // 0x91 fill feature bits 16..23 and 24..31, so 0x01 and 0x80 give 0x80010000.
    const Case cases[] = {
        {"LEDs 1..FF mean all 256", {{0x65, 0x00}, {0x66, 0x01}, {0x7B, 1}, {0x7C, 0xFF}},
         [](const device::BoardInfo& i) {
             EXPECT_EQ(i.firstLed, 1);
             EXPECT_EQ(i.lastLed, 256);
             EXPECT_EQ(i.ledCount, 256);
         }},
        {"LEDs 1..40", {{0x66, 0x01}, {0x7B, 1}, {0x7C, 0x40}}, [](const auto& i) { EXPECT_EQ(i.ledCount, 64); }},
        {"LEDs 5..0 run to 256", {{0x66, 0x01}, {0x7B, 5}, {0x7C, 0}},
         [](const auto& i) { EXPECT_EQ(i.ledCount, 252); }},
        {"LED range without its flag", {{0x7B, 1}, {0x7C, 0x40}}, [](const auto& i) { EXPECT_EQ(i.ledCount, 0); }},
        {"range C is counted from its first", {{0x66, 0x20}, {0x63, 0}, {0x64, 5}},
         [](const auto& i) {
             EXPECT_EQ(i.rangeCLast, 5);
             EXPECT_EQ(i.rangeCCount, 0);
         }},
        {"range B is counted to its last", {{0x66, 0x04}, {0x67, 0}, {0x68, 5}},
         [](const auto& i) { EXPECT_EQ(i.rangeBCount, 6); }},
        {"range A", {{0x65, 0x01}, {0x69, 3}, {0x6A, 10}}, [](const auto& i) { EXPECT_EQ(i.rangeACount, 8); }},
        {"date", {{0x83, 12}, {0x84, 31}, {0x85, 9}}, [](const auto& i) { EXPECT_EQ(i.szDate, "12/31/09"); }},
        {"date byte of 100", {{0x83, 12}, {0x84, 100}, {0x85, 9}}, [](const auto& i) { EXPECT_EQ(i.szDate, ""); }},
        {"no date for product byte 0", {{0x81, 0}, {0x83, 1}, {0x84, 2}, {0x85, 3}},
         [](const auto& i) {
             EXPECT_EQ(i.szProduct, "4100");
             EXPECT_EQ(i.szDate, "");
         }},
        {"one blank product byte blanks both", {{0x80, 0xFF}}, [](const auto& i) { EXPECT_EQ(i.szProduct, "FFFF"); }},
        {"product 331A gets flags 16 and 17", {{0x80, 0x33}, {0x81, 0x1A}},
         [](const auto& i) { EXPECT_EQ(i.dwFeatures, 0x00030000u); }},
        {"byte 7F and high flags", {{0x7F, 0x5A}, {0x90, 0x01}, {0x91, 0x80}},
         [](const auto& i) {
             EXPECT_EQ(i.dwEepromByte7F, 0x5Au);
             EXPECT_EQ(i.dwFeatures, 0x80010000u);
         }},
    };
    // Gives each case its own serial: CASE1, CASE2 and so on.
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The product is set after zeroing, and a case's bytes are written over it, so a case can
        // change the product bytes.
        boardemu::EepromImage image{};  // all zero: no flags, no ranges, no date
        boardemu::SetProduct(image, 0x41, 0x02);
        for (const auto& [address, value] : c.bytes) image[address] = value;
        const std::string text = "CASE" + std::to_string(++serial);
        // The ASCII serial is widened char by char into UTF-16.
        Open(BoardWith(image, std::u16string(text.begin(), text.end())));
        ASSERT_TRUE(controller->ReadBoardInfo(false));
        c.check(controller->GetBoardInfo());
    }
}

TEST_F(Identification, FailingIicLeavesTheRecordAsItWas) {
    // Uses the fixture's default board, made to fail every I2C transfer.
    board->SetIicFailure(true);
    EXPECT_FALSE(controller->ReadBoardInfo(false));
    EXPECT_EQ(controller->GetBoardInfo(), device::BoardInfo{});
    // Seeded values show that a failed call leaves its outputs untouched.
    std::uint8_t high = 0x12, low = 0x34;
    EXPECT_FALSE(controller->GetBoardProduct(&high, &low, 1, false));
    EXPECT_EQ(high, 0x12);

    board->SetIicFailure(false);
    // Chip numbers are checked against the board, so chip 2 fails even with I2C working.
    EXPECT_FALSE(controller->GetBoardProduct(&high, &low, 2, false)) << "the board has no chip 2";
    EXPECT_TRUE(controller->GetBoardProduct(&high, &low, 1, false));
    // A successful GetBoardProduct also fills the board record, without any ReadBoardInfo call.
    EXPECT_EQ(controller->GetBoardInfo().szProduct, "4102");
}

TEST_F(Identification, IicModeIsSharedThroughItsNamedMutex) {
    // A second controller on the same layer and device handle.
    device::CKestrovaController other(*layer, handle);
    board->ClearOutputLog();
    ASSERT_TRUE(controller->EnableIic(true));
    EXPECT_TRUE(other.IsIicEnabled());
    ASSERT_TRUE(other.EnableIic(true));
    // Only the first controller's switch-on report was sent; the second controller saw the mode
    // already on and sent nothing.
    EXPECT_EQ(Sent(1), 1u) << "I2C mode was already on";

    std::uint8_t b[4] = {};
    // Reads three bytes from address 0x83 on. For the default 4102 board they are the date bytes
    // 11, 5, 9.
    ASSERT_TRUE(other.ReadEeprom(1, 0x83, &b[0], &b[1], &b[2]));
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2]}), (std::vector<int>{11, 5, 9}));
    EXPECT_FALSE(other.ReadEeprom(9, 0x83, &b[0]));

    ASSERT_TRUE(controller->EnableIic(false));
    ASSERT_TRUE(controller->EnableIic(false));
    // The count grows with each of the two switch-offs, even though the mode is already off after
    // the first.
    EXPECT_EQ(Sent(1), 1u + 2u + 2u) << "switching off always sends";
    EXPECT_EQ(LastSent(1)[0], 0x01);
    EXPECT_EQ(LastSent(1)[1], 0x00);
}

TEST_F(Identification, SecondControllerTakesThePublishedRecordWithoutUsb) {
    ASSERT_TRUE(controller->ReadBoardInfo(false));
    board->ClearOutputLog();
    // Created after the first controller published its record, on the same layer and handle.
    device::CKestrovaController second(*layer, handle);
    ASSERT_TRUE(second.ReadBoardInfo(false));
    EXPECT_EQ(second.GetBoardInfo(), controller->GetBoardInfo());
    // Nothing went out on either interface: the record came from what the first controller
    // published.
    EXPECT_EQ(Sent(0) + Sent(1), 0u);

    // Forced, it reads the EEPROM again.
    ASSERT_TRUE(second.ReadBoardInfo(true));
    // A forced read goes to the EEPROM over interface 1 again.
    EXPECT_GT(Sent(1), 0u);
}

TEST_F(Identification, SecondProcessTakesThePublishedRecordWithoutUsb) {
    // The helper program lives in the tests directory beside the binaries directory, and takes the
    // serial to identify as its argument.
    const std::string reader = (testsupport::BinDir().parent_path() / "tests" / "board-info-reader").string();
    {
        // Nothing published yet: the other process reads its own (empty) board.
        testsupport::ChildProcess child({reader, "00001A2B"});
        auto line = child.ReadLine(10s);
        ASSERT_TRUE(line.has_value());
        // Only the prefix is checked here. The empty board gives product FFFF, no date and no
        // LEDs.
        EXPECT_EQ(line->rfind("ok=1 product=FFFF date= leds=0 reports=", 0), 0u) << *line;
        EXPECT_EQ(child.Wait(10s), 0);
    }
    ASSERT_TRUE(controller->ReadBoardInfo(false));
    testsupport::ChildProcess child({reader, "00001A2B"});
    auto line = child.ReadLine(10s);
    ASSERT_TRUE(line.has_value());
    // Now the record matches the 4102 EEPROM, and the reports count is exactly 0.
    EXPECT_EQ(*line, "ok=1 product=4102 date=11/05/09 leds=256 reports=0");
    EXPECT_EQ(child.Wait(10s), 0);
}

TEST_F(Identification, BoardLockHeldElsewhereDelaysTheRead) {
    // This test holds the same per-serial name the controller takes for the board.
    auto held = platform::NamedMutex::Create("GlobalLock:00001A2B", false);
    ASSERT_NE(held, nullptr);
    std::atomic<bool> done{false};
    std::thread reading([&] {
        EXPECT_TRUE(controller->ReadBoardInfo(true));
        done = true;
    });
    // After 300 ms the read must still be blocked, and no report may have gone out on interface 1.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(Sent(1), 0u);
    // Releasing the foreign holder lets the blocked read go ahead and finish.
    held.reset();
    reading.join();
    EXPECT_TRUE(done.load());
    // Once no holder is left, the name no longer exists.
    EXPECT_FALSE(platform::NamedMutex::Exists("GlobalLock:00001A2B")) << "the board lock was not released";
}


// A board that stops answering, from the start or in the middle of the EEPROM
// read, or that answers garbage: identification fails within the reply bound,
// switches I2C mode back off and leaves no lock behind; once the board answers
// again it is identified.
TEST_F(Identification, UnansweredIicFailsCleanlyAndReleasesEveryLock) {
    struct Case {
        const char* what;
        std::function<void(boardemu::BoardEmulator&)> fault;
    };
    // StallAfterIicReplies lets that many I2C replies through and then goes silent, which places
    // the stall at the points the labels name.
    const Case cases[] = {
        {"silent", [](auto& b) { b.SetFault(boardemu::BoardFault::Silent); }},
        {"garbage", [](auto& b) { b.SetFault(boardemu::BoardFault::Garbage); }},
        {"silent after the product bytes", [](auto& b) { b.StallAfterIicReplies(3); }},
        {"silent before the date", [](auto& b) { b.StallAfterIicReplies(12); }},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "SILENT" + std::to_string(++serial);
        Open(BoardWith(boardemu::PresetEeprom(BoardProduct::P4102), std::u16string(text.begin(), text.end())));
        c.fault(*board);
        bool read = true;
        const auto start = std::chrono::steady_clock::now();
        // The 10 s guard turns a hang into a test failure, while the next check holds the real
        // bound of three reply waits.
        ASSERT_TRUE(FinishesWithin(10s, [&] { read = controller->ReadBoardInfo(false); }));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * std::chrono::milliseconds(kReplyWaitMs));
        EXPECT_FALSE(read);
        EXPECT_EQ(controller->GetBoardInfo(), device::BoardInfo{});
        EXPECT_FALSE(board->IicMode()) << "I2C mode was off before and must be off after";
        EXPECT_FALSE(controller->IsIicEnabled());
        // Each case has its own serial, so this checks the lock name of the case just run.
        EXPECT_FALSE(platform::NamedMutex::Exists("GlobalLock:" + text)) << "the board lock was not released";
        bool free = false;
        // The try is made from another thread, so the result shows whether any thread still holds
        // the lock.
        std::thread other([&] {
            free = controller->Lock().try_lock();
            if (free) controller->Lock().unlock();
        });
        other.join();
        EXPECT_TRUE(free) << "the controller lock is still held";

        // Clearing the fault must be enough to identify the same board, with no reopen.
        board->SetFault(boardemu::BoardFault::None);
        EXPECT_TRUE(controller->ReadBoardInfo(false));
        EXPECT_EQ(controller->GetBoardInfo().szProduct, "4102");
    }
}

}  // namespace
