/*
 * Tests that each action type read from XML writes back exactly its own group of fields, that an
 * old resend-toggle action is upgraded while it is read, and that event names take their id and
 * description from the catalogue lookup. It also checks the type and direction labels and the tree
 * key format. RoundTrip reduces the written element to one line so that the cases can compare it
 * with literal text.
 */
#include "tracker/ActionRecord.h"
#include "tracker/TreeKey.h"

#include "common/Xml.h"

#include <gtest/gtest.h>

namespace {

using tracker::ActionRecord;

// Reads the first action of `xmlText`, writes it back and returns the written element as text.
std::string RoundTrip(const std::string& xmlText, ActionRecord* out = nullptr, bool* upgraded = nullptr,
                      const tracker::EventLookup& lookup = {}) {
    auto doc = xml::ParseMemory(xmlText);
    EXPECT_NE(doc, nullptr) << xmlText;
    ActionRecord record;
    // An action that ReadAction rejects, such as one without a data element, gives the marker
    // "(skipped)", which the cases compare against.
    if (!tracker::ReadAction(xmlDocGetRootElement(doc.get()), record, lookup, upgraded)) return "(skipped)";
    if (out) *out = record;
    auto written = xml::NewDocument("actions");
    tracker::WriteAction(xmlDocGetRootElement(written.get()), record);
    std::string text = xml::ToString(written.get());
    // Only the action element, on one line.
    auto start = text.find("<action ");
    auto end = text.rfind("</action>");
    // The + 9 takes in the nine characters of "</action>" itself.
    std::string element = text.substr(start, end + 9 - start);
    std::string flat;
    // Newlines are dropped first, so the indented output joins into one line.
    for (char c : element) {
        if (c != '\n') flat.push_back(c);
    }
    std::string squeezed;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // Spaces at the start or right after a '>' are indentation and are skipped; spaces inside
        // tags and text stay.
        if (flat[i] == ' ' && (squeezed.empty() || squeezed.back() == '>') ) continue;
        squeezed.push_back(flat[i]);
    }
    return squeezed;
}

TEST(ActionRecord, EachTypeWritesBackExactlyItsFields) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each expected output lists every attribute of its type's group in written order, defaults
    // included, so an added or dropped field fails the case.
    const Case cases[] = {
        // FSUIPC input with every offset field.
        {R"(<action type="7" direction="1"><data offset="1234" opp="togglebit" offsettype="1" data="3"/></action>)",
         R"(<action type="7" direction="1"><data name="" offset="1234" opp="togglebit" offsettype="1" data="3" sleep="0" min="0" max="0" bit="0" calculate=""/></action>)"},
        // Output with a display name and calculate.
        {R"(<action displayname="Gear" type="10" direction="2"><data name="Gear" offset="3000" opp="range" offsettype="3" data="1" min="-5" max="5" bit="1" calculate="#*2"/></action>)",
         R"(<action displayname="Gear" type="10" direction="2"><data name="Gear" offset="3000" opp="range" offsettype="3" data="1" sleep="0" min="-5" max="5" bit="1" calculate="#*2"/></action>)"},
        // Keystroke script as CDATA, flags as 1/0.
        {R"(<action type="2" direction="0"><data title="Notepad" class="Edit" remote="1" leavefocus="01"><![CDATA[<SHIFT>a</SHIFT>]]></data></action>)",
         R"(<action type="2" direction="0"><data title="Notepad" class="Edit" parenttitle="" parentclass="" filename="" md5="" remote="1" remotehost="" leavefocus="1"><![CDATA[<SHIFT>a</SHIFT>]]></data></action>)"},
        // Variable fields; other groups' attributes are dropped.
        {R"(<action type="8" direction="1"><data variable="Flaps" opp="increment" value="2" offset="99"/></action>)",
         R"(<action type="8" direction="1"><data variable="Flaps" opp="increment" value="2" outputdata=""/></action>)"},
        // Types without data fields keep an empty data element.
        {R"(<action type="13" direction="1"><data offset="5"/></action>)", R"(<action type="13" direction="1"><data/></action>)"},
        {R"(<action type="99" direction="1"><data/></action>)", R"(<action type="99" direction="1"><data/></action>)"},
        // An action without data is skipped.
        {R"(<action type="7" direction="1"/>)", "(skipped)"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundTrip(c.in), c.out) << c.in;
}

TEST(ActionRecord, OldResendToggleIsUpgradedWhileRead) {
    ActionRecord record;
    bool upgraded = false;
    // The resend system variable with "toggle" is read as set with value 1, and the change is
    // reported through `upgraded`.
    RoundTrip(R"(<action type="8" direction="1"><data variable="System - Resend Switch States" opp="toggle" value=""/></action>)",
              &record, &upgraded);
    EXPECT_TRUE(upgraded);
    EXPECT_EQ(record.strVariableOperation, "set");
    EXPECT_EQ(record.strValue, "1");

    // The same flag, left true by the first call, must come back false, so the read clears it for
    // an action that needs no upgrade.
    RoundTrip(R"(<action type="8" direction="1"><data variable="Other" opp="toggle"/></action>)", &record, &upgraded);
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(record.strVariableOperation, "toggle");
}

TEST(ActionRecord, EventsTakeTheCatalogueEntryAndKeepUnknownNames) {
    // Only THROTTLE_FULL is known; any other name gets a default EventEntry.
    auto lookup = [](const std::string& name) {
        return name == "THROTTLE_FULL" ? tracker::EventEntry {200, "THROTTLE_FULL", "Set throttles max"}
                                       : tracker::EventEntry {};
    };
    ActionRecord record;
    // Name and data are written back as they were read, while the id and description come from the
    // catalogue entry.
    EXPECT_EQ(RoundTrip(R"(<action type="18" direction="1"><data name="THROTTLE_FULL" data="7"/></action>)", &record,
                        nullptr, lookup),
              R"(<action type="18" direction="1"><data name="THROTTLE_FULL" data="7"/></action>)");
    EXPECT_EQ(record.nEventId, 200);
    EXPECT_EQ(record.strEventDescription, "Set throttles max");

    // The reused record shows nEventId back at 0 for a name the lookup does not know, and the name
    // still round-trips.
    EXPECT_EQ(RoundTrip(R"(<action type="18" direction="1"><data name="NOT_IN_CATALOGUE" data="1200"/></action>)",
                        &record, nullptr, lookup),
              R"(<action type="18" direction="1"><data name="NOT_IN_CATALOGUE" data="1200"/></action>)");
    EXPECT_EQ(record.nEventId, 0);
}

TEST(ActionRecord, Labels) {
    EXPECT_STREQ(tracker::ActionTypeLabel(7), "FSUIPC");
    EXPECT_STREQ(tracker::ActionTypeLabel(18), "Flight Simulator");
    // Types with no label, here 14 and 0, read as Unknown.
    EXPECT_STREQ(tracker::ActionTypeLabel(14), "Unknown");
    EXPECT_STREQ(tracker::ActionTypeLabel(0), "Unknown");
    EXPECT_STREQ(tracker::DirectionLabel(1), "Down / On");
    EXPECT_STREQ(tracker::DirectionLabel(0), "Up / Off");
}

TEST(TreeKey, FormatAndKeyClasses) {
    // Port type 8 is key class 1, so configuration key 203 becomes 0203 after the class digits 01.
    EXPECT_EQ(tracker::MakeTreeKey("0A1B2C3D", tracker::KeyClassForPortType(8), 203, 0), "0A1B2C3D01020300");
    // A longer serial is cut to its first eight characters.
    EXPECT_EQ(tracker::MakeTreeKey("0A1B2C3D0000EXTRA", 2, 7, 0), "0A1B2C3D02000700");
    const std::pair<int, int> classes[] = {{8, 1}, {17, 1}, {4, 2}, {9, 2}, {13, 3}, {20, 3}, {1, 4}, {3, 4},
                                           {12, 4}, {0, 0}, {11, 0}, {18, 0}};
    for (auto [type, keyClass] : classes) EXPECT_EQ(tracker::KeyClassForPortType(type), keyClass) << type;
}

}  // namespace
