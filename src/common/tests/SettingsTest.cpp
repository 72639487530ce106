/*
 * Tests CSettings: the defaults its constructor sets, how GetBool and GetInt read stored text,
 * Load from a parsed document, Save back into that document, and the file helpers that wrap both.
 * Save writes into an existing tree, so the tests check which nodes it replaces, appends or leaves
 * alone. RecordingPrompts records every message box and answers Ok, so a test can check the text
 * and icon Save raised.
 */
#include "common/Settings.h"
#include "common/UserPrompts.h"
#include "common/Xml.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class RecordingPrompts : public common::IUserPrompts {
public:
    // The buttons are ignored and every box answers Ok.
    Answer MessageBox(const std::string& text, Icon icon, Buttons) override {
        messages.push_back(text);
        icons.push_back(icon);
        return Answer::Ok;
    }
    std::vector<std::string> messages;
    std::vector<Icon> icons;
};

xml::Document Parse(const std::string& text) {
    auto doc = xml::ParseMemory(text);
    EXPECT_NE(doc, nullptr) << text;
    return doc;
}

// Two settings share one name and a config element sits beside them, so a Save test can see which
// node is rewritten and that the rest survives.
const char* kTwoIntervals = R"(<?xml version="1.0"?>
<veltranelimited><kestrova>
  <config version="2.0"><module serial="0A1B2C3D"/></config>
  <settings>
    <setting name="fsuipcreadinterval" value="250"/>
    <setting name="aircraft" value="B737"/>
    <setting name="fsuipcreadinterval" value="750"/>
  </settings>
</kestrova></veltranelimited>)";

// TEMP is set for the test's scope because, as the downloadlocation check below shows, that
// default comes from it.
TEST(Settings, DefaultsAndReaders) {
    testsupport::ScopedEnv temp("TEMP", "/var/tmp/dl");
    common::CSettings settings;
    EXPECT_TRUE(settings.Modified());
    EXPECT_EQ(settings.GetInt("loggingenabled"), 0);
    EXPECT_EQ(settings.GetString("aircraft"), "not configured");
    EXPECT_EQ(settings.GetInt("fsuipcreadinterval"), 500);
    EXPECT_TRUE(settings.GetBool("showloadingmessage"));
    EXPECT_FALSE(settings.GetBool("fsuipcdisabled"));
    EXPECT_FALSE(settings.GetBool("simconnectdisabled"));
    EXPECT_EQ(settings.GetString("downloadlocation"), "/var/tmp/dl");
    EXPECT_EQ(settings.Entries().size(), 7u);

    EXPECT_EQ(settings.GetString("unknown"), "");
    EXPECT_FALSE(settings.GetBool("unknown"));
    EXPECT_EQ(settings.GetInt("unknown"), 0);
}

TEST(Settings, BoolAndIntReadings) {
    struct Case {
        const char* value;
        bool asBool;
        int asInt;
    };
    // GetBool is true only for "1" and "true" in any case; GetInt takes a leading signed decimal,
    // so "12ms" gives 12 and "TRUE" gives 0.
    const Case cases[] = {
        {"TRUE", true, 0}, {"true", true, 0}, {"1", true, 1}, {"yes", false, 0},
        {"0", false, 0},   {"12ms", false, 12}, {"-40", false, -40}, {"", false, 0},
    };
    common::CSettings settings;
    for (const auto& c : cases) {
        settings.SetString("x", c.value, "");
        EXPECT_EQ(settings.GetBool("x"), c.asBool) << c.value;
        EXPECT_EQ(settings.GetInt("x"), c.asInt) << c.value;
    }
}

// An empty value leaves the default 500, a setting with an empty name is dropped, and of two
// aircraft nodes the later one wins. Loading does not count as a change, so Modified is false
// afterwards.
TEST(Settings, LoadKeepsDefaultsForEmptyValuesAndLaterNodesWin) {
    auto doc = Parse(R"(<veltranelimited><kestrova><settings>
        <setting name="fsuipcreadinterval" value=""/>
        <setting name="" value="5"/>
        <setting name="aircraft" value="A320" tip="the plane"/>
        <setting name="aircraft" value="B737"/>
      </settings></kestrova></veltranelimited>)");
    common::CSettings settings;
    settings.Load(doc.get());
    EXPECT_FALSE(settings.Modified());
    EXPECT_EQ(settings.GetInt("fsuipcreadinterval"), 500);
    EXPECT_EQ(settings.GetString("aircraft"), "B737");
    EXPECT_EQ(settings.Entries().count(""), 0u);
}

TEST(Settings, SaveReplacesTheFirstOfTwoAndKeepsTheRest) {
    auto doc = Parse(kTwoIntervals);
    common::CSettings settings;
    settings.Load(doc.get());
    EXPECT_EQ(settings.GetInt("fsuipcreadinterval"), 750);
    // The new value goes into the first matching node only, the second keeps 750, and a successful
    // Save clears Modified.
    settings.SetInt("fsuipcreadinterval", 0, "");
    ASSERT_TRUE(settings.Save(doc, nullptr));
    EXPECT_FALSE(settings.Modified());

    auto intervals = xml::NodeSet(doc.get(), "/veltranelimited/kestrova/settings/setting[@name='fsuipcreadinterval']");
    ASSERT_EQ(intervals.size(), 2u);
    EXPECT_EQ(xml::AttrText(intervals[0], "value"), "0");
    EXPECT_EQ(xml::AttrText(intervals[1], "value"), "750");
    EXPECT_NE(xml::FirstNode(doc.get(), "/veltranelimited/kestrova/config/module[@serial='0A1B2C3D']"), nullptr)
        << "the rest of the file is kept";

    // Defaults are written too, appended in name order after the existing ones.
    auto all = xml::NodeSet(doc.get(), "/veltranelimited/kestrova/settings/setting");
    std::vector<std::string> names;
    for (auto* node : all) names.push_back(xml::AttrText(node, "name"));
    EXPECT_EQ(names, (std::vector<std::string> {"fsuipcreadinterval", "aircraft", "fsuipcreadinterval", "downloadlocation",
                                                "fsuipcdisabled", "loggingenabled", "showloadingmessage",
                                                "simconnectdisabled"}));
}

// Starting from an empty document, Save builds the whole path; the second Save finds every node it
// wrote and rewrites it in place, so the text is unchanged and there are still seven settings.
TEST(Settings, SavingTwiceGivesTheSameDocument) {
    xml::Document doc;
    common::CSettings settings;
    ASSERT_TRUE(settings.Save(doc, nullptr));
    std::string once = xml::ToString(doc.get());
    ASSERT_TRUE(settings.Save(doc, nullptr));
    EXPECT_EQ(xml::ToString(doc.get()), once);
    EXPECT_EQ(xml::NodeSet(doc.get(), "//setting").size(), 7u);
}

// The name holds both quote kinds and XPath syntax. Eight nodes after two saves, the seven
// defaults plus this one, show the second Save found its own node instead of adding a copy or
// matching others.
TEST(Settings, ANameWithQuotesCannotBreakTheQuery) {
    xml::Document doc;
    common::CSettings settings;
    settings.SetString(R"(a"b'c] | //setting)", "v", "");
    ASSERT_TRUE(settings.Save(doc, nullptr));
    ASSERT_TRUE(settings.Save(doc, nullptr));
    EXPECT_EQ(xml::NodeSet(doc.get(), "//setting").size(), 8u);
}

// A root other than the expected one makes Save fail with one error box and leaves the object
// modified.
TEST(Settings, RefusesADocumentWithAnotherRoot) {
    auto doc = Parse("<other/>");
    common::CSettings settings;
    RecordingPrompts prompts;
    EXPECT_FALSE(settings.Save(doc, &prompts));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], "Invalid root node in xml file detected.  Save aborted");
    EXPECT_EQ(prompts.icons[0], common::IUserPrompts::Icon::Error);
    EXPECT_TRUE(settings.Modified());
}

// Round-trips a value through a file, then checks the unreadable case: Load fails and keeps the
// defaults, and the next Save moves the broken text aside to a .unreadable file and writes a fresh
// one that loads.
TEST(Settings, SaveToFileRoundTripsAndKeepsAnUnreadableFile) {
    testsupport::TempDir dir;
    auto path = dir / "Kestrova.xml";
    common::CSettings settings;
    settings.SetString("aircraft", "Citation", "");
    ASSERT_TRUE(common::SaveSettingsToFile(settings, path, nullptr));
    common::CSettings reloaded;
    EXPECT_TRUE(common::LoadSettingsFromFile(reloaded, path));
    EXPECT_EQ(reloaded.GetString("aircraft"), "Citation");

    const std::string broken = "<veltranelimited><kestrova><config version=\"2.0\"><module serial=\"1";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << broken;
    common::CSettings defaults;
    EXPECT_FALSE(common::LoadSettingsFromFile(defaults, path));
    EXPECT_EQ(defaults.GetString("aircraft"), "not configured");
    ASSERT_TRUE(common::SaveSettingsToFile(defaults, path, nullptr));
    EXPECT_EQ(testsupport::ReadFile(dir / "Kestrova.xml.unreadable"), broken);
    EXPECT_TRUE(common::LoadSettingsFromFile(reloaded, path));

    // A well-formed file with another root is not overwritten: Save fails, raises one box and
    // leaves the file as it was.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "<other/>";
    RecordingPrompts prompts;
    std::string error;
    EXPECT_FALSE(common::SaveSettingsToFile(defaults, path, &prompts, &error));
    EXPECT_EQ(testsupport::ReadFile(path), "<other/>");
    EXPECT_EQ(prompts.messages.size(), 1u);
}

}  // namespace
