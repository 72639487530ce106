/*
 * Tests how a chooser item becomes avionics action fields: switches write their identifier as a
 * value, and lights follow a bit. The offset text is parsed as hexadecimal and the type name is
 * mapped to a type code. pmSystems variables pick bit or value operations according to whether the
 * item names a bit. The Item helper builds each case with a fixed name, so the tests compare only
 * offset, type, value and conversion.
 */
#include "channels/avionics/AvionicsAction.h"

#include <gtest/gtest.h>

namespace {

ChooserItem Item(const char* offset, const char* type, int value, const char* conversion = "") {
    ChooserItem item;
    item.szName = "Name";
    item.szOffset = offset;
    item.szType = type;
    item.nValue = value;
    item.szConversion = conversion;
    return item;
}

TEST(AvionicsAction, SwitchWritesItsIdentifierAndLightFollowsItsBit) {
    auto input = avionics::SwitchInputAction(Item("66C0", "Word", 1001));
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->szName, "Name");
    EXPECT_EQ(input->nOffset, 0x66C0);
    EXPECT_EQ(input->nOffsetType, 2);
    EXPECT_EQ(input->nData, 1001);
    EXPECT_FALSE(input->bBit);
    EXPECT_EQ(input->szOperation, "setvalue");

    auto output = avionics::LightOutputAction(Item("0x66d1", "Byte", 5));
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->nOffset, 0x66D1);
    EXPECT_EQ(output->nOffsetType, 1);
    EXPECT_EQ(output->nData, 5);
    EXPECT_TRUE(output->bBit);
    EXPECT_EQ(output->szOperation, "bit");

    // A digit that is not hexadecimal, or an empty offset, gives no action at all.
    EXPECT_FALSE(avionics::SwitchInputAction(Item("66G0", "Word", 1)).has_value());
    EXPECT_FALSE(avionics::LightOutputAction(Item("", "Byte", 1)).has_value());
}

TEST(AvionicsAction, TypeNamesBecomeOffsetTypeCodes) {
    // Lower-case "byte" and the empty name map to 0, so type names must already be in table
    // spelling here; readers spell them that way through CanonicalTypeName.
    const std::pair<const char*, int> cases[] = {{"Unknown", 0}, {"Byte", 1}, {"Word", 2}, {"LongWord", 3}, {"ShortInt", 4},
                                                 {"SmallInt", 5}, {"LongInt", 6}, {"Float64", 7}, {"byte", 0}, {"", 0}};
    for (const auto& [name, code] : cases) EXPECT_EQ(avionics::SwitchInputAction(Item("1", name, 1))->nOffsetType, code) << name;
    // The all-ones offset comes back as -1 in nOffset.
    EXPECT_EQ(avionics::SwitchInputAction(Item("FFFFFFFF", "Byte", 1))->nOffset, -1);
}

// A Byte item with a bit number of 0 or more is a bit variable: a value operation such as
// "setvalue" becomes "setbit", and an empty operation still gives a bit action.
TEST(AvionicsAction, PmSystemsBitVariablesTakeBitOperations) {
    auto bit = avionics::PmSystemsInputAction(Item("540C", "Byte", 3), "setvalue");
    ASSERT_TRUE(bit.has_value());
    EXPECT_TRUE(bit->bBit);
    EXPECT_EQ(bit->nData, 3);
    EXPECT_EQ(bit->szOperation, "setbit");  // "setvalue" is not offered for a bit
    EXPECT_EQ(avionics::PmSystemsInputAction(Item("540C", "Byte", 0), "togglebit")->szOperation, "togglebit");
    EXPECT_TRUE(avionics::PmSystemsInputAction(Item("540C", "Byte", 0), "")->bBit);

    // nValue -1 marks a value variable. The bit operation asked for is replaced by "inc", nData is
    // 0, and the item's conversion is carried into szCalculate.
    auto value = avionics::PmSystemsInputAction(Item("5410", "Float64", -1, "#*0.01"), "togglebit");
    ASSERT_TRUE(value.has_value());
    EXPECT_FALSE(value->bBit);
    EXPECT_EQ(value->nData, 0);
    EXPECT_EQ(value->nOffsetType, 7);
    EXPECT_EQ(value->szCalculate, "#*0.01");
    EXPECT_EQ(value->szOperation, "inc");
    EXPECT_EQ(avionics::PmSystemsInputAction(Item("5410", "Float64", -1), "setvalue")->szOperation, "setvalue");

    EXPECT_EQ(avionics::PmSystemsInputOperations(true), (std::vector<std::string> {"setbit", "resetbit", "togglebit"}));
    EXPECT_EQ(avionics::PmSystemsInputOperations(false), (std::vector<std::string> {"inc", "dec", "setvalue"}));
}

TEST(AvionicsAction, PmSystemsOutputKeepsTheOutputOperation) {
    // Output actions pass the requested operation through unchanged, and the bit number becomes
    // nData.
    auto output = avionics::PmSystemsOutputAction(Item("540D", "Byte", 1, ""), "valueon");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->szOperation, "valueon");
    EXPECT_TRUE(output->bBit);
    EXPECT_EQ(output->nData, 1);
    EXPECT_EQ(output->nOffset, 0x540D);
    EXPECT_FALSE(avionics::PmSystemsOutputAction(Item("zz", "Byte", 1), "bit").has_value());
}

}  // namespace
