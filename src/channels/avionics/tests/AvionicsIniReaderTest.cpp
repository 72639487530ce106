/*
 * Tests ReadAvionicsIni on profile text loaded in memory. Switch entries need a name, "SWID:" and
 * "Fsaddr:"; light entries need a name, "Fsaddr:" and "Bit:". Both take their type from "Offset
 * Size", or else from the "General" defaults. Further tests check the per-section size limit and
 * the error message it gives, a missing file, and binary garbage mixed among valid entries.
 */
#include "channels/avionics/AvionicsIniReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using avionics::ChooserDirection;

// Every byte of a literal, NULs included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    // N - 1 drops only the literal's closing NUL and keeps any inner ones, which a constructor
    // taking a plain char pointer would cut at.
    return std::string(text, N - 1);
}

// Goes through LoadText, so no file on disk is needed.
ChooserList Read(const std::string& text, ChooserDirection direction) {
    avionics::CProfileFile file;
    file.LoadText(text);
    return avionics::ReadAvionicsIni(file, direction);
}

struct Expected {
    std::string name;
    std::string offset;
    std::string type;
    int value;
};

// Besides comparing name, offset, type and value in order, every list must be readable with no
// message.
void ExpectItems(const ChooserList& list, const std::vector<Expected>& expected) {
    EXPECT_TRUE(list.bReadable);
    EXPECT_EQ(list.szMessage, "");
    ASSERT_EQ(list.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.items[i].szName, expected[i].name) << i;
        EXPECT_EQ(list.items[i].szOffset, expected[i].offset) << i;
        EXPECT_EQ(list.items[i].szType, expected[i].type) << i;
        EXPECT_EQ(list.items[i].nValue, expected[i].value) << i;
    }
}

// "Offset Size" lists 66c0 twice, and the first entry (smallint) wins. The quoted "word" default
// is unquoted and then respelled. The second [Lights] section is never read, and the line without
// '=' is kept as a key only.
const char* const kFile = "; sample\r\n"
                          "[general]\r\n"
                          "InputDefault = LongWord\r\n"
                          "OutputDefault=\"word\"\r\n"
                          "[Offset Size]\r\n"
                          "66c0=smallint\r\n"
                          "66C0=Byte\r\n"
                          "66D0=Bogus\r\n"
                          "[SWITCH PASS THRU]\r\n"
                          "1=  Battery On   SWID: 1001  Fsaddr:  66C0  \r\n"
                          "2=Default Typed SWID:7 Fsaddr:66C2\r\n"
                          "3=No Identifier Fsaddr:66C2\r\n"
                          "4=No Address SWID:5\r\n"
                          "5=SWID:5 Fsaddr:66C2\r\n"
                          "6=Empty Identifier SWID: Fsaddr:66C2\r\n"
                          "7=Empty Address SWID:5 Fsaddr:\r\n"
                          "8=Not A Number SWID:5a Fsaddr:66C2\r\n"
                          "9=Swapped Fsaddr:66C2 SWID:5\r\n"
                          "10=Not Hex SWID:5 Fsaddr:G6C2\r\n"
                          "11=Negative SWID:-3 Fsaddr:0x66c4\r\n"
                          "no equals sign SWID:1 Fsaddr:66C2\r\n"
                          "[Lights]\r\n"
                          "1=Master Caution Fsaddr:66D0 Bit:0\r\n"
                          "2=Not Used Fsaddr:66D0 Bit:1\r\n"
                          "3=  NOT USED  Fsaddr:66D0 Bit:2\r\n"
                          "4=Gear Down Fsaddr:66D1XYZ Bit:7\r\n"
                          "5=Spaced Fsaddr: 66D1 Bit: 3\r\n"
                          "6=No Bit Fsaddr:66D1\r\n"
                          "7=Letter Bit Fsaddr:66D1 Bit:x\r\n"
                          "8=Fsaddr:66D1 Bit:1\r\n"
                          "9=Empty Bit Fsaddr:66D1 Bit:\r\n"
                          "[Lights]\r\n"
                          "1=Second Section Fsaddr:66D1 Bit:0\r\n";

// Only entries 1, 2 and 11 survive. Blanks around the name are trimmed, the 66C0 key matches
// "66c0" ignoring case, and 66C2 is not in "Offset Size", so it gets InputDefault. A negative
// identifier is allowed and the offset text stays as written. An empty name, an empty or
// non-numeric identifier, a bad address, fields in swapped order and the line without '=' are all
// dropped.
TEST(AvionicsIni, SwitchEntriesGiveIdentifiersTypedByOffsetSize) {
    ExpectItems(Read(kFile, ChooserDirection::Input), {
                                                          {"Battery On", "66C0", "SmallInt", 1001},
                                                          {"Default Typed", "66C2", "LongWord", 7},
                                                          {"Negative", "0x66c4", "LongWord", -3},
                                                      });
}

TEST(AvionicsIni, LightEntriesGiveBitsAndSkipNotUsed) {
    // "Bogus" in "Offset Size" still overrides the default, as "Unknown". "Not Used" names are
    // dropped ignoring case and blanks. "66D1XYZ" keeps its hexadecimal start. Blanks after the
    // colons are allowed.
    ExpectItems(Read(kFile, ChooserDirection::Output), {
                                                           {"Master Caution", "66D0", "Unknown", 0},
                                                           {"Gear Down", "66D1", "Word", 7},
                                                           {"Spaced", "66D1", "Word", 3},
                                                       });
}

TEST(AvionicsIni, MissingDefaultsAreWordForSwitchesAndByteForLights) {
    // An empty InputDefault falls back to Word, and a missing OutputDefault to Byte.
    const std::string text = "[General]\nInputDefault=\n[SWITCH PASS THRU]\n1=A SWID:1 Fsaddr:1234\n[Lights]\n1=B Fsaddr:1234 Bit:1\n";
    ExpectItems(Read(text, ChooserDirection::Input), {{"A", "1234", "Word", 1}});
    ExpectItems(Read(text, ChooserDirection::Output), {{"B", "1234", "Byte", 1}});
}

TEST(AvionicsIni, ASectionThatDoesNotFitMakesTheFileUnreadable) {
    // Each entry takes key, "=", value and a terminator; the section one more.
    auto section = [](std::size_t size) {
        // This entry is 25 characters long, so each full entry costs 26. Stopping while two more
        // still fit leaves room for a last entry of at least 26, so the padding below is never
        // negative.
        const std::string entry = "1=Light Fsaddr:66D0 Bit:1";
        std::string text = "[Lights]\n";
        std::size_t used = 1;
        while (used + 2 * (entry.size() + 1) <= size) {
            text += entry + "\n";
            used += entry.size() + 1;
        }
        // The last entry's name is padded to land exactly on `size`.
        const std::size_t last = size - used - 1;
        text += "1=" + std::string(last - 20, 'x') + " Fsaddr:66D0 Bit:1\n";
        return text;
    };
    // At 255999 there is room for about 9800 entries.
    const auto fits = Read(section(avionics::kSectionBufferSize), ChooserDirection::Output);
    EXPECT_TRUE(fits.bReadable);
    EXPECT_GT(fits.items.size(), 9000u);

    const auto tooLarge = Read(section(avionics::kSectionBufferSize + 1), ChooserDirection::Output);
    EXPECT_FALSE(tooLarge.bReadable);
    EXPECT_EQ(tooLarge.szMessage, "Unable to allocate enought memory to read offset list.");
    EXPECT_TRUE(tooLarge.items.empty());

    // An oversized "Offset Size" section spoils the file as well; another direction's section does not.
    const std::string offsetSizes = "[Offset Size]\n1=" + std::string(avionics::kSectionBufferSize, '9') + "\n";
    EXPECT_FALSE(Read(offsetSizes + "[Lights]\n1=A Fsaddr:1234 Bit:1\n", ChooserDirection::Output).bReadable);
    EXPECT_TRUE(Read(section(avionics::kSectionBufferSize + 1), ChooserDirection::Input).bReadable);
}

TEST(AvionicsIni, MissingFileIsUnreadable) {
    testsupport::TempDir dir;
    const auto list = avionics::ReadAvionicsIni(dir / "AST_SDK.ini", ChooserDirection::Input);
    EXPECT_FALSE(list.bReadable);
    EXPECT_TRUE(list.items.empty());
}

TEST(AvionicsIni, GarbageAroundEntriesLosesOnlyTheGarbage) {
    // This line does not start with '[' and comes before any section, so it is skipped rather than
    // read as a header.
    std::string text = Bytes("\xff\xfe[\0Lights\n");
    text += "[Lights]\n1=Before Fsaddr:66D0 Bit:1\n";
    // A 100000-byte line without '=' becomes a key-only entry, which is rejected without affecting
    // its neighbours.
    text += std::string(100000, '\x01') + "\n";
    text += Bytes("2=\0\0 Fsaddr:\0\0\0\0 Bit:\0\n");
    // A NUL key and a NUL name pass, because only the text after '=' is parsed.
    text += Bytes("\0=\0 Fsaddr:66D0 Bit:4\n");
    // A '[' after "3=" is part of the value; only a line starting with '[' is a header.
    text += "3=[not a section Fsaddr:66D0 Bit:2\n";
    text += "4=After Fsaddr:66D0 Bit:3";  // no line feed at the end of the file
    const auto list = Read(text, ChooserDirection::Output);
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.items[0].szName, "Before");
    EXPECT_EQ(list.items[1].szName, std::string(1, '\0'));  // odd, but a name
    EXPECT_EQ(list.items[2].szName, "[not a section");
    EXPECT_EQ(list.items[3].szName, "After");
}

}  // namespace
