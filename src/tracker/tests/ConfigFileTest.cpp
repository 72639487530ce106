/*
 * Tests loading, saving and deleting of the configuration file against a fixed sample. Readers
 * take the first matching item and skip actions without data. Saving replaces items where they
 * stand and leaves every other part alone. Hostile, unreadable and read-only files are reported
 * once and kept. Each test gets a fresh temporary folder with the sample written as Kestrova.xml
 * and a log beside it. RecordingPrompts collects the text of every message box, so tests can check
 * what the user would have been shown.
 */
#include "tracker/ConfigFile.h"
#include "tracker/TreeKey.h"

#include "common/Log.h"
#include "common/UserPrompts.h"

#include "HostileFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace {

using tracker::TreeItemData;

class RecordingPrompts : public common::IUserPrompts {
public:
    // Always answers Ok, so no test depends on a choice by the user; the texts are kept in the
    // order they were shown.
    Answer MessageBox(const std::string& text, Icon, Buttons) override {
        messages.push_back(text);
        return Answer::Ok;
    }
    std::vector<std::string> messages;
};

// The sample holds two items with the same key to show that the first match wins, and an action
// without data to be skipped. It also holds a serial with quotes that would change a query built
// by plain string joining, and a module without a display name.
const char* kConfig = R"(<?xml version="1.0"?>
<veltranelimited>
  <kestrova>
    <config version="2.0">
      <module serial="0A1B2C3D" displayname="Overhead">
        <items>
          <item displayname="Gear lever" key="0A5993FC30879E94" flags="8" blankvalue="0">
            <description><![CDATA[Lever on the
main panel]]></description>
            <actions>
              <action type="7" direction="1"><data offset="3000" opp="setvalue" offsettype="3" data="1"/></action>
              <action type="7" direction="0"/>
              <action displayname="Beep" type="13" direction="1"><data/></action>
            </actions>
          </item>
          <item key="0A5993FC30879E94" displayname="second copy"/>
          <item key="0A1B2C3D02000500"/>
        </items>
      </module>
      <module serial="x' or '1'='1" displayname="hostile"/>
      <module serial="11223344"/>
    </config>
    <settings><setting name="aircraft" value="B737"/></settings>
  </kestrova>
</veltranelimited>
)";

class ConfigFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::filesystem::path path = dir / "Kestrova.xml";
    RecordingPrompts prompts;
    common::CLog log;

    void SetUp() override {
        log.SetFileName(dir / "Kestrova.log");
        // Each test starts from the sample; tests that need other content truncate and rewrite the
        // file.
        std::ofstream(path) << kConfig;
    }

    // The port is of type 8 and already marked modified; a successful save clears the mark on what
    // it stored.
    static TreeItemData Port(const std::string& serial, const std::string& key, const std::string& name) {
        TreeItemData port;
        port.enumTreeItemType = tracker::kItemPort;
        port.nType = 8;
        port.szModuleSerialNumber = serial;
        port.szConfigKey = key;
        port.strItemDisplayName = name;
        port.bModified = true;
        return port;
    }

    // Gives "key=displayname" for every item of the module, in document order; XPathLiteral quotes
    // the serial so that its quotes cannot change the query.
    std::vector<std::string> ItemKeys(const std::string& serial) {
        auto doc = xml::ParseFile(path);
        std::vector<std::string> keys;
        for (auto* node : xml::NodeSet(doc.get(), "/veltranelimited/kestrova/config/module[@serial=" +
                                                      xml::XPathLiteral(serial) + "]/items/item")) {
            keys.push_back(xml::AttrText(node, "key") + "=" + xml::AttrText(node, "displayname"));
        }
        return keys;
    }
};

TEST_F(ConfigFileTest, ReadersTakeTheFirstMatchAndSkipActionsWithoutData) {
    auto config = tracker::CConfigFile::Load(path);
    ASSERT_TRUE(config.Parsed());
    EXPECT_EQ(config.ModuleName("0A1B2C3D"), "Overhead");
    // A module without a displayname attribute reads as the empty name.
    EXPECT_EQ(config.ModuleName("11223344"), "");
    // The serial with quotes is matched as literal text.
    EXPECT_EQ(config.ModuleName("x' or '1'='1"), "hostile");

    // Two items share this key; the first one, "Gear lever", is the one read.
    auto port = config.Port("0A1B2C3D", "0A5993FC30879E94");
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->displayName, "Gear lever");
    // The newline inside the CDATA description is kept.
    EXPECT_EQ(port->description, "Lever on the\nmain panel");
    EXPECT_EQ(port->flags, 8u);
    EXPECT_EQ(port->blankValue, "0");
    EXPECT_FALSE(config.Port("11223344", "0A5993FC30879E94").has_value());

    // Of the three stored actions, the one without data is dropped, so two remain in file order,
    // the display name included.
    auto actions = config.Actions("0A1B2C3D", "0A5993FC30879E94", {}, nullptr);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].nOffset, 3000);
    EXPECT_EQ(actions[1].nType, 13);
    EXPECT_EQ(actions[1].strDisplayName, "Beep");

    auto modules = config.StoredModules();
    // All three modules count, the hostile serial and the unnamed one included, in file order.
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[2].serial, "11223344");
}

TEST_F(ConfigFileTest, AMissingOrBrokenFileReadsAsEmpty) {
    // A missing file and a truncated one both come back unparsed, with no modules and no ports.
    EXPECT_FALSE(tracker::CConfigFile::Load(dir / "missing.xml").Parsed());
    std::ofstream(dir / "broken.xml") << "<veltranelimited><kestrova>";
    auto broken = tracker::CConfigFile::Load(dir / "broken.xml");
    EXPECT_FALSE(broken.Parsed());
    EXPECT_TRUE(broken.StoredModules().empty());
    EXPECT_FALSE(broken.Port("0A1B2C3D", "0A5993FC30879E94").has_value());
}

TEST_F(ConfigFileTest, SavingReplacesItemsInPlaceAndKeepsTheRest) {
    TreeItemData gear = Port("0A1B2C3D", "0A5993FC30879E94", "Gear");
    gear.dwFlags = 0;
    gear.portProperties[tracker::kPropBlankValue] = 0;  // never written while flags is 0
    // A port with an empty name gets no displayname attribute, but it still gets a description
    // element.
    TreeItemData fresh = Port("0A1B2C3D", "0A3E81F0BE1FE70B", "");
    TreeItemData display = Port("0A1B2C3D", "0ACD9C46CAEFC2C3", "Altitude");
    display.nType = 3;
    display.dwFlags = tracker::kFlagBlankWhenValue;
    display.portProperties[tracker::kPropBlankValue] = 0;
    TreeItemData module;
    module.enumTreeItemType = tracker::kItemModule;
    module.nType = 13;
    module.szModuleSerialNumber = "55667788";
    module.strItemDisplayName = "Radio stack";
    module.bModified = true;

    // Gear matches the first existing item with its key; the two new keys go into the existing
    // module, and serial 55667788 gets a new module.
    std::vector<TreeItemData*> items = {&gear, &fresh, &display, &module};
    ASSERT_TRUE(tracker::SaveConfiguration(path, items, prompts, log));
    EXPECT_FALSE(gear.bModified);
    const std::string once = testsupport::ReadFile(path);

    // Gear is replaced where it stands, the second copy and 02000500 stay untouched, and the new
    // ports follow after them.
    EXPECT_EQ(ItemKeys("0A1B2C3D"), (std::vector<std::string> {"0A5993FC30879E94=Gear",
                                                               "0A5993FC30879E94=second copy", "0A1B2C3D02000500=",
                                                               "0A3E81F0BE1FE70B=", "0ACD9C46CAEFC2C3=Altitude"}));
    auto doc = xml::ParseFile(path);
    auto* gearNode = xml::FirstNode(doc.get(), "//item[@key='0A5993FC30879E94']");
    EXPECT_EQ(xml::AttrText(gearNode, "flags"), "0");
    EXPECT_FALSE(xml::HasAttr(gearNode, "blankvalue"));
    // Gear has no actions in memory, so its saved actions element is empty: the stored actions are
    // replaced, not merged.
    EXPECT_EQ(xml::ChildElements(xml::ChildElement(gearNode, "actions")).size(), 0u);
    auto* freshNode = xml::FirstNode(doc.get(), "//item[@key='0A3E81F0BE1FE70B']");
    EXPECT_FALSE(xml::HasAttr(freshNode, "displayname"));
    EXPECT_NE(xml::ChildElement(freshNode, "description"), nullptr);
    EXPECT_EQ(xml::AttrText(xml::FirstNode(doc.get(), "//item[@key='0ACD9C46CAEFC2C3']"), "blankvalue"), "0");
    EXPECT_EQ(xml::AttrText(xml::FirstNode(doc.get(), "//module[@serial='55667788']"), "displayname"), "Radio stack");
    // The settings section and the config version attribute survive the save.
    EXPECT_EQ(xml::AttrText(xml::FirstNode(doc.get(), "//setting[@name='aircraft']"), "value"), "B737");
    EXPECT_EQ(xml::AttrText(xml::FirstNode(doc.get(), "/veltranelimited/kestrova/config"), "version"), "2.0");

    // The second save replaces, never duplicates.
    gear.bModified = fresh.bModified = display.bModified = module.bModified = true;
    ASSERT_TRUE(tracker::SaveConfiguration(path, items, prompts, log));
    EXPECT_EQ(testsupport::ReadFile(path), once);
    // No message box was shown for either save.
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ConfigFileTest, ActionsSurviveASaveAndReload) {
    auto config = tracker::CConfigFile::Load(path);
    TreeItemData gear = Port("0A1B2C3D", "0A5993FC30879E94", "Gear lever");
    gear.actions = config.Actions("0A1B2C3D", "0A5993FC30879E94", {}, nullptr);
    std::vector<TreeItemData*> items = {&gear};
    ASSERT_TRUE(tracker::SaveConfiguration(path, items, prompts, log));
    auto reloaded = tracker::CConfigFile::Load(path);
    // Actions read, saved and read again compare equal, so every field the reader fills is also
    // written.
    EXPECT_EQ(reloaded.Actions("0A1B2C3D", "0A5993FC30879E94", {}, nullptr), gear.actions);
}

TEST_F(ConfigFileTest, AWrongRootStopsSavingAndDeleting) {
    // A file whose root is not veltranelimited.
    std::ofstream(path, std::ios::trunc) << "<other/>";
    TreeItemData gear = Port("0A1B2C3D", "0A5993FC30879E94", "Gear");
    std::vector<TreeItemData*> items = {&gear};
    EXPECT_FALSE(tracker::SaveConfiguration(path, items, prompts, log));
    EXPECT_EQ(tracker::DeleteModuleConfiguration(path, "0A1B2C3D", prompts, log), tracker::DeleteResult::Failed);
    // Each of the two calls showed one message, and the first is the invalid-root text; the file
    // is left byte for byte as it was.
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0], tracker::kInvalidRootMessage);
    EXPECT_EQ(testsupport::ReadFile(path), "<other/>");
}

TEST_F(ConfigFileTest, AnUnreadableFileIsKeptWhenSaving) {
    // Cut off in the middle of a module element, so the file cannot be parsed.
    const std::string broken = "<veltranelimited><kestrova><config version=\"2.0\"><module serial=\"0A";
    std::ofstream(path, std::ios::trunc) << broken;
    TreeItemData gear = Port("0A1B2C3D", "0A5993FC30879E94", "Gear");
    std::vector<TreeItemData*> items = {&gear};
    // The save still succeeds: the broken bytes are copied aside as Kestrova.xml.unreadable, and
    // the new file holds the saved port.
    ASSERT_TRUE(tracker::SaveConfiguration(path, items, prompts, log));
    EXPECT_EQ(testsupport::ReadFile(dir / "Kestrova.xml.unreadable"), broken);
    EXPECT_EQ(tracker::CConfigFile::Load(path).Port("0A1B2C3D", "0A5993FC30879E94")->displayName, "Gear");
}

TEST_F(ConfigFileTest, DeletingRemovesExactlyThatModule) {
    // The serial with quotes removes only its own module; a serial that is not stored gives
    // NotFound and changes nothing.
    EXPECT_EQ(tracker::DeleteModuleConfiguration(path, "x' or '1'='1", prompts, log), tracker::DeleteResult::Deleted);
    EXPECT_EQ(tracker::DeleteModuleConfiguration(path, "99999999", prompts, log), tracker::DeleteResult::NotFound);
    auto config = tracker::CConfigFile::Load(path);
    auto modules = config.StoredModules();
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].serial, "0A1B2C3D");
    EXPECT_EQ(modules[1].serial, "11223344");
}

std::string LogText(const std::filesystem::path& dir) { return testsupport::ReadFile(dir / "Kestrova.log"); }

// Every hostile file is read as an empty configuration, quickly, and the user
// is told what was wrong and where the original is; nothing of it is lost.
TEST_F(ConfigFileTest, HostileFilesAreReportedAndKept) {
    log.Enable(true);
    // Each hostile file gets its own folder and log, so a copy or log line left by one case cannot
    // satisfy the checks of another.
    for (const auto& file : testsupport::HostileConfigurationFiles()) {
        SCOPED_TRACE(file.name);
        testsupport::TempDir here;
        const auto target = here / "Kestrova.xml";
        testsupport::PlaceHostileFile(file, target);
        common::CLog hostileLog;
        hostileLog.SetFileName(here / "Kestrova.log");
        hostileLog.Enable(true);
        std::vector<std::string> reports;
        const auto started = std::chrono::steady_clock::now();
        auto config = tracker::LoadConfigurationReporting(target, hostileLog,
                                                          [&](const std::string& text) { reports.push_back(text); });
        // Five seconds bounds how long a hostile file may take to read.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_NE(config.Problem(), tracker::ConfigProblem::None);
        EXPECT_STREQ(tracker::DescribeConfigProblem(config.Problem()), file.kind);
        EXPECT_TRUE(config.StoredModules().empty());
        EXPECT_FALSE(config.Port("0A1B2C3D", "0A5993FC30879E94").has_value());

        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("The configuration could not be read ("), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(file.kind), std::string::npos) << reports[0];
        // When a save would replace the file, the report names the .unreadable copy; otherwise the
        // file stays under its own name.
        const std::string keptName = file.replacedBySave ? "Kestrova.xml.unreadable" : "Kestrova.xml";
        EXPECT_NE(reports[0].find("the original is kept as " + keptName), std::string::npos) << reports[0];
        EXPECT_NE(LogText(here.Path()).find("could not be read (" + std::string(file.kind)), std::string::npos);
        // A folder in place of the file is checked by its content, which must still be there.
        if (file.folder) {
            EXPECT_EQ(testsupport::ReadFile(target / "inside"), "kept");
        } else {
            EXPECT_EQ(testsupport::ReadFile(here / keptName), file.text);
        }
    }
}

TEST_F(ConfigFileTest, AGoodOrMissingFileReportsNothing) {
    // A good file and a missing one both give no problem, no report and, checked below, no
    // .unreadable copy.
    for (const auto& target : {path, dir / "missing.xml"}) {
        int reports = 0;
        auto config = tracker::LoadConfigurationReporting(target, log, [&](const std::string&) { ++reports; });
        EXPECT_EQ(config.Problem(), tracker::ConfigProblem::None);
        EXPECT_EQ(reports, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Kestrova.xml.unreadable"));
}

// An earlier copy of a different unreadable file is not overwritten by the next.
TEST_F(ConfigFileTest, EarlierUnreadableCopiesStay) {
    std::ofstream(path, std::ios::trunc) << "<first";
    // The first unreadable content is copied to .unreadable; this call and the third pass no
    // report callback.
    tracker::LoadConfigurationReporting(path, log, {});
    std::ofstream(path, std::ios::trunc) << "<second";
    std::vector<std::string> reports;
    // Different unreadable bytes get the next free name, .unreadable.1, and this report names that
    // copy.
    tracker::LoadConfigurationReporting(path, log, [&](const std::string& text) { reports.push_back(text); });
    tracker::LoadConfigurationReporting(path, log, {});  // the same bytes again need no third copy
    EXPECT_EQ(testsupport::ReadFile(dir / "Kestrova.xml.unreadable"), "<first");
    EXPECT_EQ(testsupport::ReadFile(dir / "Kestrova.xml.unreadable.1"), "<second");
    EXPECT_FALSE(std::filesystem::exists(dir / "Kestrova.xml.unreadable.2"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("kept as Kestrova.xml.unreadable.1"), std::string::npos) << reports[0];
}

// Ports of a type the file does not store keep their mark, and the user is told.
TEST_F(ConfigFileTest, PortsOfTypesTheFileDoesNotStoreStayMarked) {
    TreeItemData stored = Port("0A1B2C3D", "0A5993FC30879E94", "Gear");
    std::vector<TreeItemData> others;
    for (int type : {1, 2, 10, 11, 12}) {
        // Keys are built from the type, so type 1 gives 0A1B2C3D04001100 and each of the five keys
        // is distinct.
        TreeItemData other = Port("0A1B2C3D", "0A1B2C3D0400" + std::to_string(10 + type) + "00", "Other");
        other.nType = type;
        others.push_back(other);
    }
    std::vector<TreeItemData*> items = {&stored};
    for (auto& other : others) items.push_back(&other);
    ASSERT_TRUE(tracker::SaveConfiguration(path, items, prompts, log));
    EXPECT_FALSE(stored.bModified);
    // All five stay marked modified, while the port of type 8 is stored and loses its mark.
    for (const auto& other : others) EXPECT_TRUE(other.bModified) << other.nType;
    ASSERT_EQ(prompts.messages.size(), 1u);
    // One message covers all five ports, its text starting with the count 5.
    EXPECT_EQ(prompts.messages[0], "5" + std::string(tracker::kPortsNotStoredText));
}

TEST_F(ConfigFileTest, AReadOnlyFileIsSaidAndNotReplaced) {
    ::chmod(path.c_str(), 0444);
    std::vector<std::string> reports;
    // Loading still parses the file, but it reports once that changes cannot be saved.
    EXPECT_TRUE(tracker::LoadConfigurationReporting(path, log, [&](const std::string& text) { reports.push_back(text); })
                    .Parsed());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "The configuration file Kestrova.xml is read-only; changes cannot be saved");

    TreeItemData gear = Port("0A1B2C3D", "0A5993FC30879E94", "Gear");
    std::vector<TreeItemData*> items = {&gear};
    // The save fails with one message that says read-only, and the file keeps the sample text
    // exactly.
    EXPECT_FALSE(tracker::SaveConfiguration(path, items, prompts, log));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("is read-only"), std::string::npos) << prompts.messages[0];
    EXPECT_EQ(testsupport::ReadFile(path), kConfig);
}

}  // namespace
