/*
 * Checks the mapping table code against fixed data and hand-made inputs. Every row of the shipped
 * table must name an offset from the offset list with the same type name and size, and the table
 * must hold a set of offsets, light bits and events. Each conversion must turn property text into
 * an offset value and back, fields must encode little-endian and clamped, and malformed rows must
 * be refused with an error that starts with their line. The shipped table and offset list are read
 * from the paths KSV_SHIPPED_TABLE and KSV_OFFSET_LIST.
 */
#include "MappingTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fgbridge {
namespace {

struct KnownOffset {
    std::uint32_t size;
    std::string type;
};

// The offset list the program's catalogue is built from: offset, size, type, ...
std::map<std::uint32_t, KnownOffset> LoadOffsetList() {
    // Only the first three tab-separated fields are used. The offset is read as hexadecimal (stoul
    // base 16, so "0BE8" and "0x0BE8" both parse) and the size as decimal. A later row with the
    // same offset replaces the earlier one.
    std::map<std::uint32_t, KnownOffset> offsets;
    // If the file cannot be opened, every getline fails and the map comes back empty; the size
    // check in the first test catches that.
    std::ifstream in(KSV_OFFSET_LIST);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string offset, size, type;
        std::getline(fields, offset, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, type, '\t');
        offsets[static_cast<std::uint32_t>(std::stoul(offset, nullptr, 16))] = {
            static_cast<std::uint32_t>(std::stoul(size)), type};
    }
    return offsets;
}

MappingTable ShippedTable() {
    MappingTable table;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; a failed load is recorded and an empty table is still returned.
    EXPECT_TRUE(LoadMappingTable(KSV_SHIPPED_TABLE, &table, &error)) << error;
    return table;
}

TEST(MappingTableTest, EveryShippedRowNamesAListedOffsetWithItsType) {
    const auto known = LoadOffsetList();
    // A lower bound, so that an unreadable or truncated list is reported as such rather than as
    // the first row not being found.
    ASSERT_GT(known.size(), 1000u);
    const MappingTable table = ShippedTable();
    ASSERT_FALSE(table.offsets.empty());
    for (const auto& row : table.offsets) {
        // SCOPED_TRACE names the row in every failure inside this iteration; ASSERT_NE ends the
        // whole test at the first unlisted offset.
        SCOPED_TRACE(DescribeRow(row));
        const auto found = known.find(row.offset);
        ASSERT_NE(found, known.end()) << "not in the offset list";
        EXPECT_EQ(found->second.type, row.type->name);
        EXPECT_EQ(found->second.size, row.type->size);
    }
}

TEST(MappingTableTest, ShippedTableCoversWhatCockpitsWireFirst) {
    const MappingTable table = ShippedTable();
    std::set<std::uint32_t> offsets;
    std::set<int> lightBits;
    for (const auto& row : table.offsets) {
        offsets.insert(row.offset);
        // Several rows share offset 0x0D0C, one per bit. Their bits are gathered so the check
        // below can demand exactly that set, with no bit missing and none extra.
        if (row.offset == 0x0D0C) lightBits.insert(row.conversion.bit);
    }
    for (std::uint32_t wanted : {0x0BE8u, 0x0BECu, 0x0BF0u, 0x0BF4u, 0x0BDCu, 0x0BE0u, 0x0BC8u, 0x0D0Cu, 0x281Cu,
                                 0x2E80u, 0x0892u, 0x088Cu, 0x034Eu, 0x3118u, 0x0350u, 0x0352u, 0x311Au, 0x311Cu,
                                 0x311Eu, 0x3120u, 0x0354u, 0x0330u, 0x07BCu, 0x07CCu, 0x07D4u, 0x07E2u, 0x07F2u,
                                 0x0262u, 0x02BCu, 0x0570u, 0x0580u, 0x02C8u, 0x0366u}) {
        EXPECT_TRUE(offsets.count(wanted)) << std::hex << wanted;
    }
    EXPECT_EQ(lightBits, (std::set<int> {0, 1, 2, 3, 4, 5, 8}));
    std::set<std::string> events;
    for (const auto& row : table.events) events.insert(row.name);
    for (const char* wanted : {"GEAR_TOGGLE", "GEAR_UP", "GEAR_DOWN", "FLAPS_INCR", "FLAPS_DECR", "PARKING_BRAKES",
                               "TOGGLE_NAV_LIGHTS", "TOGGLE_BEACON_LIGHTS", "LANDING_LIGHTS_TOGGLE",
                               "TOGGLE_TAXI_LIGHTS", "STROBES_TOGGLE", "COM_RADIO_SET", "XPNDR_SET", "KOHLSMAN_SET",
                               "AP_MASTER", "PAUSE_TOGGLE", "THROTTLE_FULL", "THROTTLE_CUT"}) {
        EXPECT_TRUE(events.count(wanted)) << wanted;
    }
}

// Each case is checked both ways: the property becomes offsetValue, then offsetValue (not the
// property) is turned back into writtenBack. writtenBack can therefore differ in form from the
// property, as "true" coming back as "1".
struct ConversionCase {
    const char* conversion;  // words separated by spaces
    const char* property;
    double offsetValue;
    const char* writtenBack;  // the property text the offset value writes
};

// Splits the conversion text on white space and hands the words to ParseConversion from index 0; a
// parse failure is recorded and the default Conversion returned.
Conversion MakeConversion(const std::string& words) {
    std::istringstream in(words);
    std::vector<std::string> parts;
    for (std::string word; in >> word;) parts.push_back(word);
    Conversion conversion;
    std::string error;
    EXPECT_TRUE(ParseConversion(parts, 0, &conversion, &error)) << error;
    return conversion;
}

TEST(MappingTableTest, ConversionsGoBothWays) {
    // Worked values: scale 16 turns 1013.25 into 1013.25 × 16 = 16212, and scale 16383 keeps 0.5 ×
    // 16383 = 8191.5 unrounded. bcd-mhz stores four BCD digits without the leading 1, so 118.3
    // becomes 0x1830 and comes back with three decimals as "118.300".
    const ConversionCase cases[] = {
        {"bool 16383", "true", 16383, "1"},
        {"bool 16383", "false", 0, "0"},
        {"bool 32767", "1", 32767, "1"},
        {"bool", "0", 0, "0"},
        {"scale 16383", "0.5", 8191.5, "0.5"},
        {"scale 16", "1013.25", 16212, "1013.25"},
        {"bcd-mhz", "118.3", 0x1830, "118.300"},
        {"bcd-mhz", "121.5", 0x2150, "121.500"},
        // A 25 kHz channel keeps its last digit on the way back.
        {"bcd-mhz", "118.325", 0x1832, "118.325"},
        {"bcd-mhz", "136.975", 0x3697, "136.975"},
        {"bcd", "7000", 0x7000, "7000"},
        {"bcd", "1200", 0x1200, "1200"},
        {"bit 3", "true", 1, "1"},
        {"bit 3", "false", 0, "0"},
        {"string-set dg-heading-hold", "dg-heading-hold", 1, "dg-heading-hold"},
        {"string-set dg-heading-hold", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.conversion) + " " + c.property);
        const Conversion conversion = MakeConversion(c.conversion);
        const auto value = ToOffsetValue(conversion, c.property);
        ASSERT_TRUE(value.has_value());
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so scaled values need not be
        // bit-exact.
        EXPECT_DOUBLE_EQ(*value, c.offsetValue);
        const auto back = ToPropertyText(conversion, c.offsetValue);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.writtenBack);
    }
}

TEST(MappingTableTest, ValuesThatDoNotFitAreRefused) {
    // Each call must return an empty optional: text that is not a number, a frequency bcd-mhz
    // refuses, a five-digit code for bcd, and offset values with a nibble above 9 or below zero.
    EXPECT_FALSE(ToOffsetValue(MakeConversion("scale 2"), "not a number"));
    EXPECT_FALSE(ToOffsetValue(MakeConversion("bcd-mhz"), "99.5"));
    EXPECT_FALSE(ToOffsetValue(MakeConversion("bcd"), "12345"));
    EXPECT_FALSE(ToPropertyText(MakeConversion("bcd-mhz"), 0x1A30));  // not a decimal digit
    EXPECT_FALSE(ToPropertyText(MakeConversion("bcd"), 0x70F0));
    EXPECT_FALSE(ToPropertyText(MakeConversion("bcd"), -1));
}

TEST(MappingTableTest, FieldsAreStoredLittleEndianAndClamped) {
    std::uint8_t bytes[8] = {};
    // -2 as a short is 0xFFFE, stored low byte first; read back as a ushort, the same bytes give
    // 65534.
    EncodeField(*FindFieldType("short"), -2, bytes);
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(DecodeField(*FindFieldType("short"), bytes), -2);
    EXPECT_EQ(DecodeField(*FindFieldType("ushort"), bytes), 0xFFFE);
    // 70000 is above the ushort maximum of 65535, so it is stored as 0xFFFF; likewise -5 for a
    // uint is stored as 0.
    EncodeField(*FindFieldType("ushort"), 70000, bytes);
    EXPECT_EQ(DecodeField(*FindFieldType("ushort"), bytes), 0xFFFF);
    EncodeField(*FindFieldType("uint"), -5, bytes);
    EXPECT_EQ(DecodeField(*FindFieldType("uint"), bytes), 0);
    // The product is far above 2^32, so the long field has to keep more than 32 bits for the
    // decoded value to match.
    EncodeField(*FindFieldType("long"), 1309106012.7 * 10000, bytes);
    EXPECT_EQ(DecodeField(*FindFieldType("long"), bytes), 13091060127000.0);
    EncodeField(*FindFieldType("double"), 0.25, bytes);
    EXPECT_EQ(DecodeField(*FindFieldType("double"), bytes), 0.25);
}

TEST(MappingTableTest, BadRowsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"0xZZ\tint\trw\t/a\tbool", "line 1: bad offset"},
        {"0x0BE8\tquad\trw\t/a\tbool", "line 1: unknown type"},
        {"0x0BE8\tint\tw\t/a\tbool", "line 1: access must be"},
        {"0x0BE8\tint\trw\ta\tbool", "line 1: the property must be"},
        {"0x0BE8\tint\trw\t/a\tcubic", "line 1: unknown conversion"},
        {"0x0BE8\tint\trw\t/a\tscale\t0", "line 1: conversion scale takes"},
        {"# comment\n0x0D0C\tshort\trw\t/a\tbit\t16", "line 2: bit 16 is not in a short"},
        {"0xFFFF\tint\tr\t/a\tbool", "line 1: the value reaches past"},
        {"event\tFLAPS_INCR\tstep\t/a\t0.3", "line 1: step takes"},
        {"event\tX\tfly\t/a", "line 1: unknown action"},
        {"event\tX\tcommand\tpause now", "line 1: command takes"},
        {"event\tX\tdata\t/a\tbit\t1", "line 1: data cannot"},
    };
    for (const auto& c : cases) {
        MappingTable table;
        std::string error;
        EXPECT_FALSE(ParseMappingTable(c.text, &table, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    }
}

}  // namespace
}  // namespace fgbridge
