/*
 * Tests the key conversion on its own, and the migration of whole files written to a temporary
 * folder. The fixture writes a configuration with five ports and runs the migration. It then reads
 * the keys back in document order, so each test checks what was saved rather than what was
 * reported.
 */
#include "migration/ConfigMigrate.h"
#include "migration/V2KeyConversion.h"

#include "common/Xml.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Writes the bytes in binary mode, with no newline translation, so the byte-for-byte read-back in
// the failure test is exact.
void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(V2KeyConversion, ConvertsRowAndColumnToTheSwitchNumber) {
    struct Case {
        const char* from;
        const char* to;
    };
    // The switch number is column + row * 8 + 1 in the first half and column + row * 8 + 57 in the
    // second. For example, row 7, column 15 gives 15 + 56 + 57 = 128, and row 3, column 4 gives 4
    // + 24 + 1 = 29.
    const Case cases[] = {
        {"0A1B2C3D01000000", "0A1B2C3D01000100"},  // row 0, column 0: switch 1
        {"0A1B2C3D01000700", "0A1B2C3D01000800"},  // last column of the first half
        {"0A1B2C3D01000800", "0A1B2C3D01006500"},  // first column of the second half
        {"0A1B2C3D01071500", "0A1B2C3D01012800"},  // last switch
        {"ab cd ef02030403", "ab cd ef02002903"},  // serial text and sub-index carried over
    };
    for (const auto& c : cases) {
        auto converted = configmigrate::ConvertV2SwitchKey(c.from);
        ASSERT_TRUE(converted.has_value()) << c.from;
        EXPECT_EQ(*converted, c.to) << c.from;
    }
}

TEST(V2KeyConversion, KeysThatAreNotVersion2SwitchKeysHaveNoConversion) {
    // Lengths of 0, 15 and 17, and a letter, a minus sign or a space in the numeric part, each
    // give nothing.
    for (const char* key : {"", "0A1B2C3D0100000", "0A1B2C3D010000000", "0A1B2C3D01AB0000", "0A1B2C3D01-10000", "0A1B2C3D0100 000"}) {
        EXPECT_FALSE(configmigrate::ConvertV2SwitchKey(key).has_value()) << '"' << key << '"';
    }
}

class ConfigMigrateFile : public ::testing::Test {
protected:
    // There are five ports. The first and third have a type 8 action, the second has only type 7,
    // and the last two have a type 8 action but either a short key or no key at all. The version
    // text decides whether the migration selects the config at all.
    std::string Config(const char* version) const {
        return std::string(R"(<?xml version="1.0"?>
<veltranelimited><kestrova><config version=")") +
               version + R"(">
<module serial="0A1B2C3D" displayname="Overhead"><items>
 <item key="0A1B2C3D01000800" flags="0"><description><![CDATA[var]]></description>
  <actions><action type="8" direction="1"><data variable="Gear" opp="set" value="1"/></action></actions></item>
 <item key="0A1B2C3D01000700" flags="0"><actions><action type="7" direction="1"><data offset="1234"/></action></actions></item>
 <item key="0A1B2C3D01071500" flags="0"><actions>
  <action type="7" direction="0"><data offset="1"/></action><action type="8" direction="0"><data variable="Flaps"/></action></actions></item>
 <item key="SHORT" flags="0"><actions><action type="8" direction="1"><data/></action></actions></item>
 <item flags="0"><actions><action type="8" direction="1"><data/></action></actions></item>
</items></module></config>
<settings><setting name="readinterval" value="100"/></settings></kestrova></veltranelimited>
)";
    }

    // Returns the keys of every port in document order, with "(none)" for a port without a key. An
    // unreadable file gives an empty list.
    std::vector<std::string> Keys() const {
        auto doc = xml::ParseFile(mPath);
        std::vector<std::string> keys;
        if (!doc) return keys;
        for (xmlNode* item : xml::NodeSet(doc.get(), "/veltranelimited/kestrova/config/module/items/item")) {
            keys.push_back(xml::HasAttr(item, "key") ? xml::AttrText(item, "key") : "(none)");
        }
        return keys;
    }

    testsupport::TempDir mDir;
    std::filesystem::path mPath = mDir / "Kestrova.xml";
};

TEST_F(ConfigMigrateFile, ConvertsOnlyPortsWithVariableInputActionsAndKeepsTheRest) {
    Write(mPath, Config("2.0"));
    auto report = configmigrate::MigrateConfigurationFile(mPath);
    EXPECT_EQ(report.nResult, kMigrationDone) << report.szText;
    EXPECT_EQ(report.nConvertedKeys, 2u);
    // The second port is never selected, so it counts in neither total. SHORT and the keyless port
    // are the two kept keys.
    EXPECT_EQ(report.nKeptKeys, 2u);
    EXPECT_EQ(Keys(), (std::vector<std::string> {"0A1B2C3D01006500", "0A1B2C3D01000700", "0A1B2C3D01012800", "SHORT", "(none)"}));

    // Text, attributes and CDATA elsewhere survive the save, and the version attribute stays 2.0.
    auto doc = xml::ParseFile(mPath);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(xml::AttrText(xml::FirstNode(doc.get(), "/veltranelimited/kestrova/config"), "version"), "2.0");
    EXPECT_EQ(xml::AttrText(xml::FirstNode(doc.get(), "//setting"), "value"), "100");
    EXPECT_EQ(xml::NodeText(xml::FirstNode(doc.get(), "//item/description")), "var");
    EXPECT_EQ(xml::AttrText(xml::FirstNode(doc.get(), "//module"), "displayname"), "Overhead");
}

TEST_F(ConfigMigrateFile, RunningTwiceConvertsTwice) {
    Write(mPath, Config("2.0"));
    // The version attribute is still 2.0 after the first run, so the second run selects and
    // converts the same ports again.
    ASSERT_EQ(MigrateV2ConfigurationToV3(mPath.c_str()), kMigrationDone);
    ASSERT_EQ(MigrateV2ConfigurationToV3(mPath.c_str()), kMigrationDone);
    // 0800 -> 0065 (row 0, column 65) -> 0 * 8 + 65 + 57.
    EXPECT_EQ(Keys().front(), "0A1B2C3D01012200");
}

TEST_F(ConfigMigrateFile, LeavesFilesWithoutAVersion2ConfigurationUntouched) {
    const std::string version3 = Config("3.0");
    Write(mPath, version3);
    const auto before = std::filesystem::last_write_time(mPath);
    EXPECT_EQ(MigrateV2ConfigurationToV3(mPath.c_str()), kMigrationDone);
    EXPECT_EQ(testsupport::ReadFile(mPath), version3);
    // An unchanged write time shows the file was not rewritten at all.
    EXPECT_EQ(std::filesystem::last_write_time(mPath), before);
}

TEST_F(ConfigMigrateFile, FailuresWriteNothing) {
    struct Case {
        const char* text;
        int result;
    };
    // A truncated document, bytes that are not XML and a wrong root element each leave the file
    // exactly as written.
    const Case cases[] = {
        {"<veltranelimited><kestrova>", kMigrationParseFailed},
        {"\x01\xff\xfe binary", kMigrationParseFailed},
        {R"(<other><kestrova><config version="2.0"/></kestrova></other>)", kMigrationBadRoot},
    };
    for (const auto& c : cases) {
        Write(mPath, c.text);
        auto report = configmigrate::MigrateConfigurationFile(mPath);
        EXPECT_EQ(report.nResult, c.result) << c.text;
        EXPECT_FALSE(report.szText.empty());
        EXPECT_EQ(testsupport::ReadFile(mPath), c.text);
    }
    // A missing file fails to parse and is not created.
    EXPECT_EQ(MigrateV2ConfigurationToV3((mDir / "missing.xml").c_str()), kMigrationParseFailed);
    EXPECT_FALSE(std::filesystem::exists(mDir / "missing.xml"));
    EXPECT_EQ(MigrateV2ConfigurationToV3(nullptr), kMigrationParseFailed);
}

}  // namespace
