/*
 * Tests for the board emulator. They cover a virtual board's socket lifetime across plug and
 * unplug, refusal of a second server for a serial while a leftover socket is taken over, and what
 * a replug resets and keeps. They also check product texts turned into EEPROM images and
 * seven-segment LED rows read back as text. Each fixture test builds its boards under its own
 * isolated runtime folder, so one test's sockets cannot meet another's.
 */
#include "board-emulator/BoardService.h"
#include "board-emulator/BoardState.h"
#include "board-emulator/VirtualBoard.h"
#include "device/SevenSegment.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class VirtualBoardTest : public ::testing::Test {
protected:
    // Every board made here is a P4102 preset whose socket lives under the fixture's runtime
    // boards folder, so two boards given the same serial compete for one socket path.
    std::unique_ptr<boardemu::VirtualBoard> Make(const char16_t* serial) {
        boardemu::BoardIdentity identity;
        identity.serial = serial;
        return std::make_unique<boardemu::VirtualBoard>(folders.Runtime() / "boards", identity,
                                                        boardemu::PresetEeprom(boardemu::BoardProduct::P4102));
    }

    testsupport::IsolatedFolders folders;
};

TEST_F(VirtualBoardTest, SocketExistsExactlyWhilePluggedIn) {
    auto board = Make(u"AB12");
    std::string error;
    // Plug creates the socket and Unplug removes it; a second Unplug with nothing plugged must not
    // fail, and the board must still plug again afterwards.
    EXPECT_FALSE(std::filesystem::exists(board->SocketPath()));
    ASSERT_TRUE(board->Plug(error)) << error;
    EXPECT_TRUE(std::filesystem::is_socket(board->SocketPath()));
    board->Unplug();
    EXPECT_FALSE(std::filesystem::exists(board->SocketPath()));
    board->Unplug();  // twice is harmless
    ASSERT_TRUE(board->Plug(error)) << error;
    EXPECT_TRUE(board->IsPlugged());
}

TEST_F(VirtualBoardTest, SecondServerOfTheSameSerialIsRefusedButAStaleSocketIsReplaced) {
    auto first = Make(u"AB12");
    auto second = Make(u"AB12");
    std::string error;
    ASSERT_TRUE(first->Plug(error)) << error;
    EXPECT_FALSE(second->Plug(error));
    EXPECT_NE(error.find("already being served"), std::string::npos) << error;
    // Destroying the first board ends its server before the stale-socket case is built with
    // another serial.
    first.reset();
    // A socket file left by a server that died.
    std::filesystem::create_directories(folders.Runtime() / "boards");
    auto stale = Make(u"CD34");
    ASSERT_TRUE(stale->Plug(error)) << error;
    const auto path = stale->SocketPath();
    // Moving the socket file aside keeps Unplug from deleting it; moved back, it is a socket with
    // no server behind it, which a new Plug of the same serial must replace rather than refuse.
    std::filesystem::rename(path, path.string() + ".keep");
    stale->Unplug();
    std::filesystem::rename(path.string() + ".keep", path);
    auto fresh = Make(u"CD34");
    EXPECT_TRUE(fresh->Plug(error)) << error;
}

TEST_F(VirtualBoardTest, ReplugStartsTheFirmwareAfreshButKeepsTheSwitches) {
    auto board = Make(u"AB12");
    std::string error;
    ASSERT_TRUE(board->Plug(error)) << error;
    // An eight-byte host write changes firmware state, so the test can see a replug discard it
    // while the switches set on the board survive.
    const std::uint8_t ledsOn[8] = {0x14, 1};
    ASSERT_EQ(board->Board()->HostWrite(1, ledsOn, 8), 8);
    board->SetSwitch(65, true);
    board->SetSwitch(128, true);
    board->Unplug();
    ASSERT_TRUE(board->Plug(error)) << error;
    EXPECT_FALSE(board->Board()->LedMode());
    EXPECT_TRUE(board->SwitchClosed(65));
    EXPECT_TRUE(board->SwitchClosed(128));
    EXPECT_FALSE(board->SwitchClosed(64));
    // Switch 65 is bit 0 of word 0's high byte; 128 is bit 7 of word 7's.
    EXPECT_EQ(board->Switches()[0], 0x0100);
    EXPECT_EQ(board->Switches()[7], 0x8000);
}

TEST_F(VirtualBoardTest, AFaultStaysAcrossReplugUntilCleared) {
    auto board = Make(u"AB12");
    std::string error;
    ASSERT_TRUE(board->Plug(error)) << error;
    board->SetFault(boardemu::BoardFault::Silent);
    board->Unplug();
    ASSERT_TRUE(board->Plug(error)) << error;
    // The fault is held by the virtual board and not only by its firmware, so each fresh firmware
    // after a replug receives it.
    EXPECT_EQ(board->Fault(), boardemu::BoardFault::Silent);
    EXPECT_EQ(board->Board()->Fault(), boardemu::BoardFault::Silent) << "the fresh firmware must be broken too";
    board->SetFault(boardemu::BoardFault::None);
    EXPECT_EQ(board->Board()->Fault(), boardemu::BoardFault::None);
}

// The product texts serve takes: each puts its product bytes into the EEPROM;
// the tests' display board 7E57 is a 4103 in every other byte.
TEST(BoardProductTest, ProductTextsChooseTheEeprom) {
    struct Case {
        const char* text;
        std::uint8_t high, low;
    };
    // Accepted texts give the product's two bytes at address 0x80, high byte first, in either
    // letter case; a wrong length, trailing text, an empty string or the unlisted 9999 is refused.
    const Case cases[] = {{"4102", 0x41, 0x02}, {"3323", 0x33, 0x23}, {"4103", 0x41, 0x03},
                          {"32e2", 0x32, 0xE2}, {"FFFF", 0xFF, 0xFF}, {"7E57", 0x7E, 0x57}};
    constexpr std::size_t kProductAddress = 0x80;
    for (const auto& c : cases) {
        boardemu::EepromImage image{};
        ASSERT_TRUE(boardemu::ProductEeprom(c.text, image)) << c.text;
        EXPECT_EQ(image[kProductAddress], c.high) << c.text;
        EXPECT_EQ(image[kProductAddress + 1], c.low) << c.text;
    }
    boardemu::EepromImage display{};
    // The display board's image must equal a 4103 preset with only the two product bytes changed.
    ASSERT_TRUE(boardemu::ProductEeprom("7e57", display));
    auto wide = boardemu::PresetEeprom(boardemu::BoardProduct::P4103);
    boardemu::SetProduct(wide, 0x7E, 0x57);
    EXPECT_EQ(display, wide);
    for (const char* unknown : {"9999", "", "7E5", "7E577", "4102:"}) {
        boardemu::EepromImage image{};
        EXPECT_FALSE(boardemu::ProductEeprom(unknown, image)) << unknown;
    }
}

TEST(BoardStateTest, DigitRunsReadTheColumnsAsCharacters) {
    struct Case {
        const char* text;
        int firstColumn;
        const char* shown;
    };
    // Each case renders text from a start column and expects exactly one run that reads back the
    // same text, decimal points and letters included.
    const Case cases[] = {
        {"12.34", 4, "12.34"},
        {"8.8.", 0, "8.8."},
        {".5", 10, ".5"},
        {"-AbC", 28, "-AbC"},
    };
    for (const auto& c : cases) {
        boardemu::LedRows rows{};
        device::RenderSegments(c.text, c.firstColumn, rows);
        const auto runs = boardemu::DigitRuns(rows);
        ASSERT_EQ(runs.size(), 1u) << c.text;
        EXPECT_EQ(runs[0].firstColumn, c.firstColumn) << c.text;
        EXPECT_EQ(runs[0].text, c.shown) << c.text;
    }
    // Two renders with columns 2 to 4 left dark between them must give two separate runs, the
    // second spanning columns 5 to 6.
    boardemu::LedRows rows{};
    device::RenderSegments("12", 0, rows);
    device::RenderSegments("34", 5, rows);
    const auto runs = boardemu::DigitRuns(rows);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].firstColumn, 5);
    EXPECT_EQ(runs[1].lastColumn, 6);
    EXPECT_EQ(runs[1].text, "34");
}

}  // namespace
