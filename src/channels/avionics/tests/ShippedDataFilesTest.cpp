/*
 * Runs every data file found in testsupport::BinDir through the reader and the action builder that
 * match it. "SysVar.txt" goes through ReadSysVar and PmSystemsInputAction, and each ini file is
 * read once per direction, going to SwitchInputAction or LightOutputAction. Every file must read
 * whole with no message and end in a line feed. Every item must have a name and give an action
 * with a known type code.
 */
#include "channels/avionics/AvionicsAction.h"
#include "channels/avionics/AvionicsIniReader.h"
#include "channels/avionics/SysVarReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace {

// direction matters only when sysVar is false.
struct ShippedFile {
    const char* name;
    bool sysVar;
    avionics::ChooserDirection direction;
};

class ShippedDataFile : public ::testing::TestWithParam<ShippedFile> {};

// Every data file beside the program reads whole, and every item it lists
// turns into an action.
TEST_P(ShippedDataFile, ReadsWholeAndEveryItemMakesAnAction) {
    const ShippedFile& file = GetParam();
    const auto path = testsupport::BinDir() / file.name;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const ChooserList list = file.sysVar ? avionics::ReadSysVar(path) : avionics::ReadAvionicsIni(path, file.direction);
    EXPECT_TRUE(list.bReadable);
    EXPECT_EQ(list.szMessage, "");
    // At least five items catches a file that reads without error yet yields almost nothing.
    ASSERT_GE(list.items.size(), 5u);

    // The last line ends in a line feed, or SysVar.txt would lose it.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    for (const auto& item : list.items) {
        std::optional<avionics::AvionicsActionFields> fields;
        if (file.sysVar) {
            // An empty operation still yields an action, as the action tests show.
            fields = avionics::PmSystemsInputAction(item, "");
        } else if (file.direction == avionics::ChooserDirection::Input) {
            fields = avionics::SwitchInputAction(item);
        } else {
            fields = avionics::LightOutputAction(item);
            // Bits of the shipped lights must fall within one byte, 0 to 7.
            EXPECT_GE(item.nValue, 0) << item.szName;
            EXPECT_LE(item.nValue, 7) << item.szName;
        }
        ASSERT_TRUE(fields.has_value()) << item.szName;
        EXPECT_NE(fields->nOffsetType, 0) << item.szName;  // every shipped variable has a known type
        EXPECT_FALSE(item.szName.empty());
    }
}

// Five runs: both directions of each ini file, and "SysVar.txt" once.
INSTANTIATE_TEST_SUITE_P(Files, ShippedDataFile,
                         ::testing::Values(ShippedFile {"AST_SDK.ini", false, avionics::ChooserDirection::Input},
                                           ShippedFile {"AST_SDK.ini", false, avionics::ChooserDirection::Output},
                                           ShippedFile {"Sim-Avionics.ini", false, avionics::ChooserDirection::Input},
                                           ShippedFile {"Sim-Avionics.ini", false, avionics::ChooserDirection::Output},
                                           ShippedFile {"SysVar.txt", true, avionics::ChooserDirection::Input}),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             // Test names may hold only letters, digits and '_': "AST_SDK.ini"
                             // with Input gives "AST_SDK_ini_Input". The suffix keeps the two runs
                             // of one file apart.
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name + (param.param.direction == avionics::ChooserDirection::Input ? "_Input" : "_Output");
                         });

}  // namespace
