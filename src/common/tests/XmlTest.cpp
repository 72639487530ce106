/*
 * Tests the xml helper layer over libxml2: attribute readers and decimal parsing, XPath literal
 * quoting, building missing path levels, CDATA text, parse error reports, saving, the refusal of
 * any document type, unreadable paths, and ParseFileKeeping, which keeps only the elements under
 * one path. Most tests check a helper by querying with XPath what it built or parsed.
 */
#include "common/Xml.h"

#include "HostileFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace {

// AttrInt reads a leading signed decimal ("-3x" gives -3), AttrFlag is true only when that number
// is 1 ("01" too, "2" not), and a missing attribute reads as empty text, 0 and false.
TEST(Xml, AttributeReadings) {
    auto doc = xml::ParseMemory(R"(<r a="12" b="-3x" c="1" d="01" e="2" f="" g="text"/>)");
    ASSERT_NE(doc, nullptr);
    xmlNode* r = xmlDocGetRootElement(doc.get());
    struct Case {
        const char* name;
        std::string text;
        int number;
        bool flag;
    };
    const Case cases[] = {
        {"a", "12", 12, false}, {"b", "-3x", -3, false}, {"c", "1", 1, true},     {"d", "01", 1, true},
        {"e", "2", 2, false},   {"f", "", 0, false},     {"g", "text", 0, false}, {"missing", "", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xml::AttrText(r, c.name), c.text) << c.name;
        EXPECT_EQ(xml::AttrInt(r, c.name), c.number) << c.name;
        EXPECT_EQ(xml::AttrFlag(r, c.name), c.flag) << c.name;
    }
    // A decimal beyond int's range is clamped to INT_MAX.
    EXPECT_EQ(xml::ParseDecimal("99999999999"), INT_MAX);
}

TEST(Xml, XPathLiteralsMatchExactlyTheirText) {
    // Besides a plain serial, the values mix both quote kinds, injected conditions, XPath syntax
    // and the empty text.
    const std::vector<std::string> hostile = {
        "0A1B2C3D", R"(x" or "1"="1)", "x' or '1'='1", R"(a"b'c)", R"("')", R"(""'')", "]|//*", "",
    };
    auto doc = xml::NewDocument("veltranelimited");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    for (const auto& serial : hostile) xml::SetAttr(xml::AddChild(root, "module"), "serial", serial);
    for (const auto& serial : hostile) {
        auto found = xml::NodeSet(doc.get(), "/veltranelimited/module[@serial=" + xml::XPathLiteral(serial) + "]");
        // Exactly one match shows the quoted literal was compared as text and did not widen the
        // query to other modules.
        ASSERT_EQ(found.size(), 1u) << serial;
        EXPECT_EQ(xml::AttrText(found[0], "serial"), serial);
    }
}

TEST(Xml, FindOrCreateBuildsMissingLevelsOnce) {
    // The document starts with no root element: the first call creates every level, the second
    // returns the same node, and a path whose first step names another root gives nullptr rather
    // than a second root.
    xml::Document doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNode* settings = xml::FindOrCreateNode(doc.get(), "/veltranelimited/kestrova/settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(xml::NodePath(settings), "/veltranelimited/kestrova/settings");
    EXPECT_EQ(xml::FindOrCreateNode(doc.get(), "/veltranelimited/kestrova/settings"), settings);
    EXPECT_EQ(xml::NodeSet(doc.get(), "//kestrova").size(), 1u);
    EXPECT_EQ(xml::FindOrCreateNode(doc.get(), "/other/x"), nullptr) << "the root has another name";
}

TEST(Xml, CDataRoundTripsAnyText) {
    // The text contains "]]>", which one CDATA section cannot hold, plus markup and entity text
    // that must come back literally.
    const std::string text = "line 1\nsays <b>&amp; ]]> and \"quotes\"";
    auto doc = xml::NewDocument("r");
    xml::AddCDataChild(xmlDocGetRootElement(doc.get()), "description", text);
    std::string saved = xml::ToString(doc.get());
    EXPECT_NE(saved.find("<![CDATA["), std::string::npos);
    auto back = xml::ParseMemory(saved);
    ASSERT_NE(back, nullptr) << saved;
    EXPECT_EQ(xml::NodeText(xml::FirstNode(back.get(), "/r/description")), text);
}

TEST(Xml, ParseErrorsSayWhereAndInvalidQueriesFindNothing) {
    xml::ParseError error;
    EXPECT_EQ(xml::ParseMemory("<a>\n<b>\n</a>", &error), nullptr);
    EXPECT_NE(error.code, 0);
    // The mismatch is reported where </a> closes while <b> is still open, on the text's third
    // line.
    EXPECT_EQ(error.line, 3);
    EXPECT_FALSE(error.message.empty());

    testsupport::TempDir dir;
    EXPECT_EQ(xml::ParseFile(dir / "missing.xml", &error), nullptr);
    // A file that cannot be opened is a parse error whose message names the file.
    EXPECT_NE(error.message.find("missing.xml"), std::string::npos);

    auto doc = xml::ParseMemory("<a><b/></a>");
    EXPECT_EQ(xml::FirstNode(doc.get(), "/a/b[@"), nullptr);
    EXPECT_TRUE(xml::NodeSet(doc.get(), "///").empty());
}

TEST(Xml, SaveFileWritesWhatParsesBack) {
    testsupport::TempDir dir;
    auto doc = xml::NewDocument("veltranelimited");
    xml::SetAttrInt(xml::AddChild(xmlDocGetRootElement(doc.get()), "item"), "flags", -5);
    ASSERT_TRUE(xml::SaveFile(doc.get(), dir / "out.xml"));
    auto back = xml::ParseFile(dir / "out.xml");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(xml::AttrInt(xml::FirstNode(back.get(), "/veltranelimited/item"), "flags"), -5);
}

// None of our documents has a document type; one that declares it is refused
// before any entity it defines can be expanded.
TEST(Xml, DocumentTypesAreRefusedBeforeTheirEntitiesAreRead) {
    // From a bare declaration and an external identifier to an internal entity and an expansion
    // document, each must fail with kDocumentTypeRefused; the two-second bound shows no expansion
    // ran first.
    const std::vector<std::string> documents = {
        "<!DOCTYPE r><r/>",
        "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x \"y\">]><r a=\"&x;\"/>",
        testsupport::EntityExpansionDocument(),
    };
    for (const auto& text : documents) {
        xml::ParseError error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(xml::ParseMemory(text, &error), nullptr) << text.substr(0, 60);
        EXPECT_EQ(error.code, xml::kDocumentTypeRefused);
        EXPECT_NE(error.message.find("document type"), std::string::npos) << error.message;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
    testsupport::TempDir dir;
    // The same refusal holds when the document comes from a file.
    std::ofstream(dir / "bomb.xml") << testsupport::EntityExpansionDocument();
    xml::ParseError error;
    EXPECT_EQ(xml::ParseFile(dir / "bomb.xml", &error), nullptr);
    EXPECT_EQ(error.code, xml::kDocumentTypeRefused);
}

// What cannot be read at all is a result with the file's name, never an exception.
TEST(Xml, UnreadablePathsAreReportedNotThrown) {
    testsupport::TempDir dir;
    // A directory, a missing name and a FIFO; opening a FIFO for reading waits for a writer, so
    // this case finishes only if ParseFile does not wait for one.
    std::filesystem::create_directory(dir / "folder.xml");
    ::mkfifo((dir / "pipe.xml").c_str(), 0600);
    for (const char* name : {"folder.xml", "missing.xml", "pipe.xml"}) {
        xml::ParseError error;
        EXPECT_EQ(xml::ParseFile(dir / name, &error), nullptr) << name;
        EXPECT_EQ(error.code, xml::kFileUnreadable) << name;
        EXPECT_NE(error.message.find(name), std::string::npos) << error.message;
    }
}

// Keeping a few elements of a file: the same elements in the same order as a
// query over the whole tree, and the same refusals.
TEST(Xml, KeepingPartOfAFileMatchesTheWholeTree) {
    testsupport::TempDir dir;
    // The text puts setting elements where the query does not reach (under config/module, nested
    // in x), adds an empty settings element and a second kestrova, and escapes one value as
    // entities.
    const std::string text =
        "<?xml version=\"1.0\"?><veltranelimited><kestrova><config><module serial=\"A\"><settings><setting name=\"no\"/>"
        "</settings></module></config><settings><setting name=\"a\" value=\"1\"/><x><setting name=\"deep\"/></x>"
        "</settings><settings/><settings><setting name=\"b\" value=\"&lt;2&gt;\"/></settings></kestrova>"
        "<kestrova><settings><setting name=\"c\" value=\"3\"/></settings></kestrova></veltranelimited>";
    std::ofstream(dir / "Kestrova.xml") << text;
    const std::string query = "/veltranelimited/kestrova/settings/setting";
    auto whole = xml::ParseFile(dir / "Kestrova.xml");
    auto kept = xml::ParseFileKeeping(dir / "Kestrova.xml", "/veltranelimited/kestrova/settings");
    ASSERT_NE(kept, nullptr);
    std::vector<std::string> expected;
    for (auto* node : xml::NodeSet(whole.get(), query)) expected.push_back(xml::AttrText(node, "name") + "=" + xml::AttrText(node, "value"));
    std::vector<std::string> got;
    for (auto* node : xml::NodeSet(kept.get(), query)) got.push_back(xml::AttrText(node, "name") + "=" + xml::AttrText(node, "value"));
    // Both parses give a=1, b=<2> with its entities decoded, and c=3, in document order.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, (std::vector<std::string> {"a=1", "b=<2>", "c=3"}));
    // Elements outside the kept path are gone, while x stays only as a child of a kept settings
    // element.
    EXPECT_EQ(xml::FirstNode(kept.get(), "//config"), nullptr);
    EXPECT_EQ(xml::FirstNode(kept.get(), "//x"), xml::FirstNode(kept.get(), "/veltranelimited/kestrova/settings/x"));

    struct Case {
        const char* name;
        std::string text;
        int code;  // 0: any parser error
    };
    // A truncated file, a document type and an empty file are each refused with a non-empty
    // message; code 0 in a case accepts any non-zero parser code.
    const std::vector<Case> refused = {
        {"cut short", text.substr(0, text.size() - 20), 0},
        {"document type", testsupport::EntityExpansionDocument(), xml::kDocumentTypeRefused},
        {"empty", "", 0},
    };
    for (const auto& c : refused) {
        std::ofstream(dir / "bad.xml", std::ios::trunc) << c.text;
        xml::ParseError error;
        EXPECT_EQ(xml::ParseFileKeeping(dir / "bad.xml", "/veltranelimited/kestrova/settings", &error), nullptr) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(error.code, c.code) << c.name;
        } else {
            EXPECT_NE(error.code, 0) << c.name;
        }
        EXPECT_FALSE(error.message.empty()) << c.name;
    }
    xml::ParseError error;
    // A directory is reported as unreadable whatever path is kept.
    std::filesystem::create_directory(dir / "folder.xml");
    EXPECT_EQ(xml::ParseFileKeeping(dir / "folder.xml", "/a", &error), nullptr);
    EXPECT_EQ(error.code, xml::kFileUnreadable);
}

}  // namespace
