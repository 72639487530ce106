/*
 * Tests CExportFile, which writes ports and their actions into an XML export document and reads
 * such documents back, along with the helpers for export dates and file names. Writing goes
 * through New, AddItem and then ToString or Save. Reading goes through Parse or ReadFile, which
 * return nothing and fill an ExportFileError on failure, followed by Items or FirstItem. The tests
 * check the element layout, round trips of texts that are awkward in XML, refusals and limits on
 * bad input, and the date and file name formats.
 */
#include "tracker/ExportFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using tracker::ActionRecord;
using tracker::CExportFile;
using tracker::ExportFileError;
using tracker::TreeItemData;

// One action of every field group, with texts that are awkward in XML.
std::vector<ActionRecord> EveryKindOfAction() {
    ActionRecord keys;
    keys.strDisplayName = "Keys <&> \"quoted\"";
    keys.nType = tracker::kActionKeysToWindowWait;
    keys.nDirection = tracker::kDirectionDown;
    keys.strTitle = "Flight Sim";
    keys.strClass = "FS98MAIN";
    keys.strScript = "{CTRL}g]]>{ENTER}\nsecond line";  // a CDATA end inside the script
    keys.bRemote = true;
    keys.strRemoteHost = "cockpit-2";
    keys.bLeaveFocus = true;

    ActionRecord offset;
    offset.nType = tracker::kActionFsuipcInput;
    offset.nDirection = tracker::kDirectionUp;
    offset.strOffsetName = "Gear control";
    offset.nOffset = 0x0BE8;
    offset.strOffsetOperation = "setvalue";
    offset.nOffsetType = 3;
    offset.nData = 16383;
    offset.nSleep = 50;
    offset.nMin = -5;
    offset.nMax = 100;
    offset.strCalculate = "x*2";

    ActionRecord variable;
    variable.nType = tracker::kActionVariableOutput;
    variable.nDirection = tracker::kDirectionOutput;
    variable.strVariable = "Gear light";
    variable.strVariableOperation = "equal";
    variable.strValue = "1";
    variable.strOutputData = "1";

    ActionRecord event;
    event.nType = tracker::kActionSimConnectInput;
    event.nDirection = tracker::kDirectionDown;
    event.strEventName = "GEAR_TOGGLE";
    event.strEventData = "0";

    ActionRecord none;
    none.strDisplayName = "No data";
    none.nType = 13;
    none.nDirection = tracker::kDirectionDown;
    return {keys, offset, variable, event, none};
}

TreeItemData Port(const std::string& name, const std::string& key, std::uint32_t flags = 0) {
    TreeItemData port;
    port.strItemDisplayName = name;
    port.szConfigKey = key;
    port.dwFlags = flags;
    port.nType = 8;
    port.enumTreeItemType = tracker::kItemPort;
    return port;
}

TEST(ExportFile, DocumentHasTheExportFormat) {
    CExportFile file = CExportFile::New("Saturday, December 12, 2026 at 05:05:09 PM", std::string("Overhead panel"));
    // Flags 0x10 are written in decimal as "16". The blank value is written for this item, but not
    // for the bare one with flags 0.
    TreeItemData display = Port("Altitude", "0A1B2C3D04000100", 0x10);
    display.nType = 3;
    display.strDescription = "Five digits";
    display.portProperties[tracker::kPropBlankValue] = 99999;
    // Only the variable action is used, so exactly one data element appears under actions.
    display.actions = {EveryKindOfAction()[2]};
    TreeItemData bare = Port("", "0A1B2C3D01020300");
    bare.portProperties[tracker::kPropBlankValue] = 7;  // flags 0: never written
    file.AddItem(display);
    file.AddItem(bare);

    // The export element sits at a fixed path and holds only the description and items elements.
    // The description is a CDATA section, so its text needs no escaping.
    xml::Document doc = xml::ParseMemory(file.ToString());
    ASSERT_TRUE(doc);
    xmlNode* exportNode = xml::FirstNode(doc.get(), "/veltranelimited/kestrova/export");
    ASSERT_NE(exportNode, nullptr);
    EXPECT_EQ(xml::AttrText(exportNode, "version"), "1.0");
    EXPECT_EQ(xml::AttrText(exportNode, "date"), "Saturday, December 12, 2026 at 05:05:09 PM");
    auto children = xml::ChildElements(exportNode);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(children[0]->name), "description");
    EXPECT_EQ(children[0]->children->type, XML_CDATA_SECTION_NODE);
    EXPECT_EQ(xml::NodeText(children[0]), "Overhead panel");

    auto items = xml::NodeSet(doc.get(), "/veltranelimited/kestrova/export/items/item");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(xml::AttrText(items[0], "displayname"), "Altitude");
    EXPECT_EQ(xml::AttrText(items[0], "key"), "0A1B2C3D04000100");
    EXPECT_EQ(xml::AttrText(items[0], "flags"), "16");
    EXPECT_EQ(xml::AttrText(items[0], "blankvalue"), "99999");
    EXPECT_EQ(xml::ChildElement(items[0], "description")->children->type, XML_CDATA_SECTION_NODE);
    EXPECT_EQ(xml::NodeSet(items[0], "actions/action/data").size(), 1u);

    // A port without name or actions: no displayname, an empty actions element, no blankvalue.
    EXPECT_FALSE(xml::HasAttr(items[1], "displayname"));
    EXPECT_FALSE(xml::HasAttr(items[1], "blankvalue"));
    EXPECT_EQ(xml::AttrText(items[1], "flags"), "0");
    xmlNode* actions = xml::ChildElement(items[1], "actions");
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->children, nullptr);

    // A port export carries no description element.
    xml::Document portExport = xml::ParseMemory(CExportFile::New("d").ToString());
    EXPECT_EQ(xml::FirstNode(portExport.get(), "/veltranelimited/kestrova/export/description"), nullptr);
}

TEST(ExportFile, PortsReadBackAsWritten) {
    // Name, description and actions carry <, &, quotes, a newline and a CDATA end, and reading
    // back must give the same texts and the same action list.
    TreeItemData port = Port("Gear <lever> & \"knob\"", "0A1B2C3D01020300", 0x0C);
    port.strDescription = "Line one\nLine ]]> two";
    port.actions = EveryKindOfAction();
    CExportFile file = CExportFile::New("now");
    file.AddItem(port);

    ExportFileError error;
    auto read = CExportFile::Parse(file.ToString(), &error);
    ASSERT_TRUE(read) << error.message;
    EXPECT_EQ(read->Version(), "1.0");
    EXPECT_EQ(read->Date(), "now");
    auto item = read->FirstItem({});
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->hasKey);
    EXPECT_EQ(item->key, port.szConfigKey);
    EXPECT_EQ(item->displayName, port.strItemDisplayName);
    EXPECT_EQ(item->description, port.strDescription);
    EXPECT_EQ(item->flags, port.dwFlags);
    // No blank value property was set, so the read item has an empty blank value; upgraded stays
    // false.
    EXPECT_EQ(item->blankValue, "");
    EXPECT_EQ(item->actions, port.actions);
    EXPECT_FALSE(item->upgraded);
}

TEST(ExportFile, ItemsComeInDocumentOrderAndActionsWithoutDataAreSkipped) {
    // The first action has no data child and is dropped, while the second has an empty data
    // element and is kept. The first item has no key attribute, and the second has no actions
    // element.
    const char* text = R"(<veltranelimited><kestrova><export version="1.0" date="d"><items>
        <item displayname="first" flags="4" blankvalue="12"><description>one</description>
          <actions><action type="7" direction="1"/><action type="13" direction="0"><data/></action></actions>
        </item>
        <item key="0A1B2C3D01020400" displayname="second"/>
      </items></export></kestrova></veltranelimited>)";
    auto file = CExportFile::Parse(text);
    ASSERT_TRUE(file);
    auto items = file->Items({});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(file->ItemCount(), 2u);
    EXPECT_EQ(items[0].displayName, "first");
    EXPECT_FALSE(items[0].hasKey);
    EXPECT_EQ(items[0].blankValue, "12");
    EXPECT_EQ(items[0].flags, 4u);
    ASSERT_EQ(items[0].actions.size(), 1u);
    EXPECT_EQ(items[0].actions[0].nType, 13);
    EXPECT_EQ(items[1].key, "0A1B2C3D01020400");
    EXPECT_TRUE(items[1].actions.empty());
}

std::string Repeat(const std::string& piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

std::string Wrapped(const std::string& items) {
    return "<veltranelimited><kestrova><export version=\"1.0\" date=\"d\"><items>" + items +
           "</items></export></kestrova></veltranelimited>";
}

TEST(ExportFile, BadDataIsRefusedWithAReason) {
    // Nested entity declarations, each made of ten references to the one before, expand to a
    // thousand characters. A document type is refused by the reader's own check rather than by the
    // parser.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE veltranelimited [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<veltranelimited><kestrova><export><items><item displayname=\"&c;\"/></items></export></kestrova>"
        "</veltranelimited>";
    struct Case {
        const char* name;
        std::string text;
        bool fromParser;  // the XML parser itself refuses it
    };
    // fromParser marks refusals that carry the XML parser's nonzero error code; the reader's own
    // checks leave code 0 and set only the message.
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"not xml", std::string("\x89PNG\r\n\x1a\n\0\1garbage", 17), true},
        {"cut short", "<veltranelimited><kestrova><export><items><item key=\"0A1B", true},
        {"configuration file", "<veltranelimited><kestrova><config/></kestrova></veltranelimited>", false},
        {"other root", "<settings><kestrova><export/></kestrova></settings>", false},
        {"document type", laughs, false},
        {"too many items", Wrapped(Repeat("<item/>", CExportFile::kMaxItems + 1)), false},
        {"too many actions",
         Wrapped(Repeat("<item><actions>" + Repeat("<action type=\"13\"><data/></action>", 1000) + "</actions></item>",
                        CExportFile::kMaxActions / 1000 + 1)),
         false},
        {"too large", std::string(CExportFile::kMaxBytes + 1, ' '), false},
    };
    for (const auto& c : cases) {
        ExportFileError error;
        EXPECT_FALSE(CExportFile::Parse(c.text, &error)) << c.name;
        EXPECT_FALSE(error.message.empty()) << c.name;
        if (c.fromParser) {
            EXPECT_NE(error.code, 0) << c.name;
        } else {
            EXPECT_EQ(error.code, 0) << c.name;
        }
    }
    // At the limits the data is still read.
    EXPECT_TRUE(CExportFile::Parse(Wrapped(Repeat("<item/>", CExportFile::kMaxItems))));
}

TEST(ExportFile, ParseErrorsCarryTheLine) {
    ExportFileError error;
    // The date attribute's quote never closes, so the error is reported on the third line or
    // later.
    EXPECT_FALSE(CExportFile::Parse("<veltranelimited>\n<kestrova>\n<export date=\"x></kestrova>", &error));
    EXPECT_NE(error.code, 0);
    EXPECT_GE(error.line, 3);
}

TEST(ExportFile, FilesAreReadWithTheSameChecks) {
    testsupport::TempDir dir;
    ExportFileError error;
    // A missing file fails with its name in the message.
    EXPECT_FALSE(CExportFile::ReadFile(dir / "missing.xml", &error));
    EXPECT_NE(error.message.find("missing.xml"), std::string::npos);

    // A huge file is refused without being read whole.
    {
        std::ofstream huge(dir / "huge.xml");
        huge << Wrapped("");
    }
    // resize_file pads the file with zero bytes to 4096 past kMaxBytes, and the refusal message
    // mentions "larger".
    std::filesystem::resize_file(dir / "huge.xml", CExportFile::kMaxBytes + 4096);
    EXPECT_FALSE(CExportFile::ReadFile(dir / "huge.xml", &error));
    EXPECT_NE(error.message.find("larger"), std::string::npos);

    CExportFile file = CExportFile::New("d");
    file.AddItem(Port("Gear", "0A1B2C3D01020300"));
    ASSERT_TRUE(file.Save(dir / "gear.xml"));
    auto read = CExportFile::ReadFile(dir / "gear.xml", &error);
    ASSERT_TRUE(read) << error.message;
    EXPECT_EQ(read->FirstItem({})->displayName, "Gear");
}

TEST(ExportFile, DateIsEnglishTwelveHourTime) {
    std::tm afternoon {};
    // struct tm counts years from 1900 and months from 0.
    afternoon.tm_year = 2026 - 1900;
    afternoon.tm_mon = 11;
    afternoon.tm_mday = 12;
    afternoon.tm_wday = 6;
    // Hour 17 appears as 05 PM and hour 0 as 12 AM, both padded to two digits.
    afternoon.tm_hour = 17;
    afternoon.tm_min = 5;
    afternoon.tm_sec = 9;
    EXPECT_EQ(tracker::FormatExportDate(afternoon), "Saturday, December 12, 2026 at 05:05:09 PM");
    std::tm midnight = afternoon;
    midnight.tm_hour = 0;
    EXPECT_EQ(tracker::FormatExportDate(midnight), "Saturday, December 12, 2026 at 12:05:09 AM");

    // The current date can't be known in advance, so only its shape is checked.
    const std::regex shape(R"([A-Z][a-z]+day, [A-Z][a-z]+ \d\d, \d{4} at \d\d:\d\d:\d\d (AM|PM))");
    EXPECT_TRUE(std::regex_match(tracker::ExportDateNow(), shape)) << tracker::ExportDateNow();
}

TEST(ExportFile, FileNamesNameAircraftDirectionAndFunction) {
    struct Case {
        int keyClass;
        const char* function;
        const char* expected;
    };
    // Key class 1 gives I, 2 gives O, and the other classes shown (0, 3 and 4) give U. Slashes,
    // backslashes, colon, star, question mark, quote, angle brackets, bar and tab each become an
    // underscore, so ".." parts remain but no path separator does.
    const Case cases[] = {
        {1, "Gear lever", "B737-I-Gear lever.xml"},
        {2, "Gear light", "B737-O-Gear light.xml"},
        {3, "Altitude", "B737-U-Altitude.xml"},
        {0, "Spare", "B737-U-Spare.xml"},
        {4, "Spare", "B737-U-Spare.xml"},
        // Nothing in a port name can reach another folder or make an invalid name.
        {1, "Gear up/down", "B737-I-Gear up_down.xml"},
        {1, "../../etc/x", "B737-I-.._.._etc_x.xml"},
        {1, "a\\b:c*d?e\"f<g>h|i\tj", "B737-I-a_b_c_d_e_f_g_h_i_j.xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tracker::ExportFileName("B737", tracker::ExportDirectionLetter(c.keyClass), c.function), c.expected)
            << c.function;
    }
    // ExportDirectionLabel names classes 1 and 2; class 3 is labelled Unknown.
    EXPECT_STREQ(tracker::ExportDirectionLabel(1), "Input");
    EXPECT_STREQ(tracker::ExportDirectionLabel(2), "Output");
    EXPECT_STREQ(tracker::ExportDirectionLabel(3), "Unknown");
}

}  // namespace
