/*
 * Pins down the 108-byte BoardInfo record. ToBytes puts each field at a fixed little-endian offset
 * and zeroes the reserved bytes, and FromBytes reads the bytes back to an equal value. Texts
 * without a terminator are cut at their field width, and ParseHex turns product texts into
 * numbers.
 */
#include "device/BoardInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BoardInfoRecord, LayoutIsTheSharedOne) {
    device::BoardInfo info;
    info.ledCount = 256;
    info.firstLed = 1;
    info.lastLed = 256;
    info.rangeCLast = 0x01020304;
    info.szProduct = "4102";
    info.szDate = "12/31/09";
    info.dwFeatures = 0x80010101;
    info.dwEepromByte7F = 0x5A;
    const auto bytes = info.ToBytes();
    ASSERT_EQ(bytes.size(), 108u);
    // 256 is 0x0100, so byte 0 is 0x00 and byte 1 is 0x01; rangeCLast 0x01020304 lands with 0x04
    // at byte 44 through 0x01 at byte 47.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);  // 256, little-endian
    EXPECT_EQ(bytes[44], 0x04);
    EXPECT_EQ(bytes[47], 0x01);
    EXPECT_EQ(std::memcmp(bytes.data() + 84, "4102\0", 5), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 89, "12/31/09\0", 9), 0);
    EXPECT_EQ(bytes[100], 0x01);
    EXPECT_EQ(bytes[103], 0x80);
    EXPECT_EQ(bytes[104], 0x5A);
    for (std::size_t i = 48; i < 84; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
    EXPECT_EQ(device::BoardInfo::FromBytes(bytes.data()), info);
}

TEST(BoardInfoRecord, TextsWithoutTerminatorAreCutAtTheirField) {
    std::uint8_t record[108];
    std::memset(record, 'A', sizeof record);
    // With no terminator in the record, the product stops at 4 characters and the date at 8, one
    // less than their 5- and 9-byte fields.
    const device::BoardInfo info = device::BoardInfo::FromBytes(record);
    EXPECT_EQ(info.szProduct, "AAAA");
    EXPECT_EQ(info.szDate, "AAAAAAAA");

    device::BoardInfo tooLong;
    tooLong.szProduct = "410299";
    EXPECT_EQ(device::BoardInfo::FromBytes(tooLong.ToBytes().data()).szProduct, "4102");
}

TEST(BoardInfoRecord, ProductTextParsesAsHex) {
    const std::pair<const char*, unsigned> cases[] = {
        {"4102", 0x4102}, {"32e2", 0x32E2}, {"0X4103", 0x4103}, {"FFFF", 0xFFFF}, {"41G2", 0x41}, {"", 0}, {"zz", 0},
    };
    // Parsing stops at the first non-hex character, so 41G2 gives 0x41; an upper-case 0X prefix is
    // accepted, and text with no digits gives 0.
    for (const auto& [text, value] : cases) EXPECT_EQ(device::ParseHex(text), value) << text;
}

}  // namespace
