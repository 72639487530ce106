/*
 * Tests the offset catalogue reader, the action and type lookup tables, the CFSUIPCInfo item list
 * and CNameSearch. The helpers build catalogue XML as text: Variable makes one variable element,
 * Catalogue wraps sources in the root and fsuipcoffsets elements, and Offsets lists the offset
 * strings in index order. Each test builds its own catalogue and loads it with LoadText or
 * LoadFile. Sources() maps each name to its variables, while SourceNames() keeps every source in
 * document order.
 */
#include "offsetcatalog/FSUIPCData.h"
#include "offsetcatalog/NameSearch.h"
#include "offsetcatalog/OffsetCatalogue.h"

#include "HostileFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// `extra` goes after the offset element, so a test can add any other child elements to the same
// variable.
std::string Variable(const std::string& offset, const std::string& extra) {
    return "<variable><offset>" + offset + "</offset>" + extra + "</variable>";
}

// `sources` is inserted as it stands, so any quotes in it must already be escaped for XML.
std::string Catalogue(const std::string& sources) {
    return "<?xml version=\"1.0\"?><veltranelimited><fsuipcoffsets>" + sources + "</fsuipcoffsets></veltranelimited>";
}

// Reads by index from 0 up to CountItems, so the result shows the order in which items were added.
std::vector<std::string> Offsets(const CFSUIPCInfo& info) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < info.CountItems(); ++i) out.push_back(info.Get(i).szOffset);
    return out;
}

TEST(FSUIPCDataTables, ActionLookupsBothWays) {
    EXPECT_EQ(CFSUIPCData::GetActionTypeFromDisplay("Moving"), "valuemoving");
    EXPECT_EQ(CFSUIPCData::GetActionTypeFromDisplay("Value"), "valuedata");
    EXPECT_EQ(CFSUIPCData::GetActionTypeFromDisplay("Value - On/Off"), "value");
    // Display lookup is exact and case-sensitive: the lower-case text finds no key and gives an
    // empty string.
    EXPECT_EQ(CFSUIPCData::GetActionTypeFromDisplay("moving"), "");
    EXPECT_EQ(CFSUIPCData::GetActionTypeFromXML("valuerangeoff"), "Value - Range Off");
    EXPECT_EQ(CFSUIPCData::GetActionTypeFromXML("setbit"), "");
    EXPECT_EQ(CFSUIPCData::GetActionTypeFromXML(""), "");
    // Every display name leads back to its own key.
    for (const auto& [key, display] : CFSUIPCData::GetActionMap()) EXPECT_EQ(CFSUIPCData::GetActionTypeFromDisplay(display), key);
    EXPECT_EQ(CFSUIPCData::GetActionMap().size(), 10u);
    const auto types = CFSUIPCData::GetTypeMap();
    EXPECT_EQ(types.size(), 8u);
    EXPECT_EQ(types.at("longword"), "LongWord");
    EXPECT_EQ(types.at("float64"), "Float64");
}

// The offset 0x0020 is added twice, so Add keeps duplicates rather than merging them.
TEST(FSUIPCInfo, IndexesInAddOrderAndCopiesAreIndependent) {
    CFSUIPCInfo info;
    FSUIPCData data;
    for (const char* offset : {"0x0020", "0x0024", "0x0020"}) {
        data.szOffset = offset;
        info.Add(data);
    }
    // The copy gets a fourth item while the original keeps three, so a copy does not share storage
    // with its source.
    CFSUIPCInfo copy = info;
    data.szOffset = "0x0030";
    copy.Add(data);
    EXPECT_EQ(Offsets(info), (std::vector<std::string> {"0x0020", "0x0024", "0x0020"}));
    EXPECT_EQ(Offsets(copy), (std::vector<std::string> {"0x0020", "0x0024", "0x0020", "0x0030"}));
    copy = info;
    EXPECT_EQ(copy.CountItems(), 3u);
    // Index 3 is one past the end of three items, and Get gives a default item with an empty
    // offset and bit -1.
    EXPECT_EQ(info.Get(3).szOffset, "");
    EXPECT_EQ(info.Get(3).nBit, -1);
}

TEST(OffsetCatalogue, ReadsEveryFieldAndIgnoresTheRest) {
    COffsetCatalogue catalogue;
    // The first variable also holds stray text, a capitalised Offset element and a bit element;
    // the checks show that only the lower-case element names are read. The bits size comes from
    // the element spelled sizebites.
    ASSERT_TRUE(catalogue.LoadText(Catalogue(R"(<source name="Main" source="doc" date="2013" version="1"><variables>
      <variable>text between <offset>0x0BC8</offset><fieldname>Parking brake</fieldname><vartype>ushort</vartype>
        <base>hex</base><expression>#/16383</expression><readwrite>RW</readwrite><category>Controls</category>
        <varname>brake</varname><sizebites>16</sizebites><sizebytes>2</sizebytes><signed>Signed</signed>
        <usage>0 off, 32767 on</usage><bit>4</bit><Offset>0x9999</Offset></variable>
      <variable><offset>0x0BCA</offset><signed>signed</signed></variable>
    </variables></source>)")));
    ASSERT_EQ(catalogue.SourceNames(), std::vector<std::string> {"Main"});
    const CFSUIPCInfo& info = catalogue.Sources().at("Main");
    ASSERT_EQ(info.CountItems(), 2u);
    const FSUIPCData first = info.Get(0);
    EXPECT_EQ(first.szOffset, "0x0BC8");
    EXPECT_EQ(first.szFieldName, "Parking brake");
    EXPECT_EQ(first.szVarType, "ushort");
    EXPECT_EQ(first.szBase, "hex");
    EXPECT_EQ(first.szExpression, "#/16383");
    EXPECT_EQ(first.szReadWrite, "RW");
    EXPECT_EQ(first.szCategory, "Controls");
    EXPECT_EQ(first.szVarName, "brake");
    EXPECT_EQ(first.szSizeBits, "16");
    EXPECT_EQ(first.szSizeBytes, "2");
    // "Signed" sets the flag, while the second variable's "signed" leaves it false, so the match
    // is case-sensitive.
    EXPECT_TRUE(first.bSigned);
    EXPECT_EQ(first.szUsage, "0 off, 32767 on");
    EXPECT_EQ(first.nBit, -1);  // never read from the file
    const FSUIPCData second = info.Get(1);
    // A missing element leaves its field as an empty string.
    EXPECT_EQ(second.szFieldName, "");
    EXPECT_FALSE(second.bSigned);
}

TEST(OffsetCatalogue, SourcesOfOneNameShareTheirVariables) {
    COffsetCatalogue catalogue;
    // Two sources named A and a self-closed Empty source, with Empty between them.
    ASSERT_TRUE(catalogue.LoadText(Catalogue("<source name=\"A\"><variables>" + Variable("1", "") + Variable("2", "") +
                                             "</variables></source><source name=\"Empty\"/>"
                                             "<source name=\"A\"><variables>" + Variable("3", "") + "</variables></source>")));
    // Every source is listed, duplicates included, in document order.
    EXPECT_EQ(catalogue.SourceNames(), (std::vector<std::string> {"A", "Empty", "A"}));
    EXPECT_EQ(catalogue.Sources().size(), 1u);  // a source without variables has no entry
    // The variables of the second A are appended after those of the first, in order.
    EXPECT_EQ(Offsets(catalogue.Sources().at("A")), (std::vector<std::string> {"1", "2", "3"}));
}

TEST(OffsetCatalogue, QuotesInSourceNamesCannotChangeTheQuery) {
    // The names hold double quotes, a single quote, both, and a text that would change a path
    // expression if it were pasted into one.
    const std::vector<std::string> names = {R"(Say "hi")", "it's", R"(both " and ')", R"(x"] | //variable | a[@b=")"};
    std::string sources;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string escaped;
        // Only double quotes are escaped, because the attribute is written in double quotes; the
        // single quote stays as it is.
        for (char c : names[i]) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        sources += "<source name=\"" + escaped + "\"><variables>" + Variable(std::to_string(i), "") + "</variables></source>";
    }
    COffsetCatalogue catalogue;
    ASSERT_TRUE(catalogue.LoadText(Catalogue(sources)));
    EXPECT_EQ(catalogue.SourceNames(), names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each name must map to exactly its own variable, whose offset is its index.
        EXPECT_EQ(Offsets(catalogue.Sources().at(names[i])), std::vector<std::string> {std::to_string(i)}) << names[i];
    }
}

TEST(OffsetCatalogue, UnreadableFilesListNothing) {
    testsupport::TempDir dir;
    COffsetCatalogue catalogue;
    // Loads a good catalogue first, so the checks below show that a failed load empties what was
    // there.
    ASSERT_TRUE(catalogue.LoadText(Catalogue("<source name=\"A\"><variables>" + Variable("1", "") + "</variables></source>")));
    EXPECT_FALSE(catalogue.LoadFile(dir / "missing.xml"));
    EXPECT_TRUE(catalogue.SourceNames().empty());
    EXPECT_TRUE(catalogue.Sources().empty());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // LoadFile reads it.
    std::ofstream(dir / "broken.xml") << "<veltranelimited><fsuipcoffsets><source name=\"A\">";
    EXPECT_FALSE(catalogue.LoadFile(dir / "broken.xml"));
    // A document type is refused before its entities can be expanded.
    std::ofstream(dir / "typed.xml") << testsupport::EntityExpansionDocument();
    EXPECT_FALSE(catalogue.LoadFile(dir / "typed.xml"));
    std::string typed = Catalogue("<source name=\"&a;\"/>");
    // Inserts a document type with one plain entity right after the XML declaration; even this
    // harmless entity makes LoadText fail.
    typed.insert(typed.find("?>") + 2, "<!DOCTYPE veltranelimited [<!ENTITY a \"A\">]>");
    EXPECT_FALSE(catalogue.LoadText(typed));
    EXPECT_TRUE(catalogue.SourceNames().empty());
    // Another root is a readable file with no sources.
    EXPECT_TRUE(catalogue.LoadText("<other><fsuipcoffsets><source name=\"A\"/></fsuipcoffsets></other>"));
    EXPECT_TRUE(catalogue.SourceNames().empty());
}

// Needs the catalogue file that is shipped in the binary directory, with one source of 1349
// variables.
TEST(OffsetCatalogue, ShippedCatalogueListsEveryDocumentedOffset) {
    // The catalogue is looked for beside the library, which lies beside the program.
    ASSERT_EQ(COffsetCatalogue::DefaultPath(), std::filesystem::canonical(testsupport::BinDir()) / kOffsetCatalogueFileName);
    COffsetCatalogue catalogue;
    ASSERT_TRUE(catalogue.LoadFile(COffsetCatalogue::DefaultPath()));
    ASSERT_EQ(catalogue.SourceNames().size(), 1u);
    const CFSUIPCInfo& info = catalogue.Sources().at(catalogue.SourceNames().front());
    EXPECT_EQ(info.CountItems(), 1349u);
    for (unsigned i = 0; i < info.CountItems(); ++i) {
        const FSUIPCData data = info.Get(i);
        // rfind with position 0 only matches at the start, so this checks the "0x" prefix.
        ASSERT_EQ(data.szOffset.rfind("0x", 0), 0u) << i;
        // Base 16 lets stoul accept the "0x" prefix; every offset must be non-zero.
        ASSERT_GT(std::stoul(data.szOffset, nullptr, 16), 0u) << data.szOffset;
        ASSERT_FALSE(data.szFieldName.empty()) << data.szOffset;
        ASSERT_FALSE(data.szVarType.empty()) << data.szOffset;
        // For example, a size of "2" bytes needs "16" bits.
        ASSERT_EQ(std::stoi(data.szSizeBits), 8 * std::stoi(data.szSizeBytes)) << data.szOffset;
        // Only doubles and ushorts are checked: doubles must be signed and ushorts must not be.
        if (data.szVarType == "double" || data.szVarType == "ushort") {
            EXPECT_EQ(data.bSigned, data.szVarType == "double") << data.szOffset;
        }
    }
    const FSUIPCData first = info.Get(0);
    EXPECT_EQ(first.szOffset, "0x0020");
    EXPECT_EQ(first.szFieldName, "Ground elevation");
    EXPECT_EQ(first.szSizeBytes, "4");
}

// Find matches substrings without regard to case, starting at the last found row; FindNext starts
// after it. A miss gives -1 and forgets the row, so the next search starts at row 0.
TEST(NameSearch, FindsIgnoringCaseFromTheLastFoundRow) {
    const std::vector<std::string> names = {"Pitot heat", "NAV1 FREQUENCY", "Nav Lights", "nav2 frequency", "Pause"};
    CNameSearch search;
    EXPECT_EQ(search.Find(names, "nav"), 1);        // lower case finds upper case
    EXPECT_EQ(search.Find(names, "nav1"), 1);       // typing on keeps the found row
    EXPECT_EQ(search.Find(names, "nav"), 1);
    EXPECT_EQ(search.FindNext(names, "nav"), 2);    // "..." moves on
    EXPECT_EQ(search.FindNext(names, "nav"), 3);
    EXPECT_EQ(search.FindNext(names, "nav"), -1);   // past the end: forgotten
    EXPECT_EQ(search.FindNext(names, "nav"), 1);    // and the next one starts at the top
    EXPECT_EQ(search.Find(names, "FREQUENCY"), 1);
    EXPECT_EQ(search.Find(names, "pau"), 4);
    // Pitot is row 0, before the last found row 4, so the first search misses and the second finds
    // it.
    EXPECT_EQ(search.Find(names, "pitot"), -1);     // before the last found row: not seen
    EXPECT_EQ(search.Find(names, "pitot"), 0);
    // An empty list gives -1.
    EXPECT_EQ(search.Find({}, "x"), -1);
}

}  // namespace
