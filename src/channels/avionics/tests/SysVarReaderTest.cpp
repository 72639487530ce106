/*
 * Tests the avionics system-variable reader. ParseSysVarLine turns one text line into an optional
 * item with name, type, bit number, multiplier, conversion and comment, and gives nothing for
 * lines that list no variable. ReadSysVar reads a stream or a path into a ChooserList that holds
 * the parsed items and a readable flag. The case tables drive the field checks. The remaining
 * tests show that a last line without a line feed is dropped, that overlong or binary lines lose
 * only themselves, and that a missing file gives an unreadable, empty list.
 */
#include "channels/avionics/SysVarReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Every byte of a literal, NULs included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    // N - 1 drops the literal's terminating NUL, and the length-taking constructor keeps embedded
    // NULs that a plain const char* constructor would stop at.
    return std::string(text, N - 1);
}

// Wraps the text in a string stream so the stream overload of ReadSysVar can be tested without
// writing a file.
ChooserList Read(const std::string& text) {
    std::istringstream in(text);
    return avionics::ReadSysVar(in);
}

TEST(SysVar, FieldsGiveTypeBitMultiplierConversionAndComment) {
    struct Case {
        const char* line;
        const char* name;
        const char* type;
        int value;
        const char* multiplier;
        const char* conversion;
        const char* comment;
    };
    // Size 1, 2, 4 and 8 give Byte, SmallInt, LongWord and Float64, and any other size, even "02",
    // gives Unknown. A ".n" size gives a Byte with bit n in nValue, and every other case has -1. A
    // numeric fourth field becomes the multiplier and "#*" plus that text the conversion: "0.01"
    // gives "#*0.01". A non-numeric fourth field such as "x10" is still kept as the multiplier,
    // but with no conversion. A "0x" offset prefix and a trailing CR are accepted.
    const Case cases[] = {
        {"540C .3 AP_LNAV", "AP_LNAV", "Byte", 3, "", "", ""},
        {"540C .31 BIT31", "BIT31", "Byte", 31, "", "", ""},
        {"5400 1 B", "B", "Byte", -1, "", "", ""},
        {"5400 2 S", "S", "SmallInt", -1, "", "", ""},
        {"5400 4 L", "L", "LongWord", -1, "", "", ""},
        {"5400 8 F", "F", "Float64", -1, "", "", ""},
        {"5400 3 U", "U", "Unknown", -1, "", "", ""},
        {"5400 02 U", "U", "Unknown", -1, "", "", ""},
        {"5410 8 FUEL 0.01", "FUEL", "Float64", -1, "0.01", "#*0.01", ""},
        {"5410 2 N1 .1 Left  N1, tenths", "N1", "SmallInt", -1, ".1", "#*.1", "Left  N1, tenths"},
        {"5410 2 X x10 times ten", "X", "SmallInt", -1, "x10", "", "times ten"},
        {"5410 2 X // a // comment", "X", "SmallInt", -1, "", "", "// a // comment"},
        {"5410 2 X #raw value", "X", "SmallInt", -1, "", "", "#raw value"},
        {"5410 2 X /", "X", "SmallInt", -1, "", "", "/"},
        {"0x5410 2 X 5\r", "X", "SmallInt", -1, "5", "#*5", ""},
        {"5410 2 X 5 trailing\r", "X", "SmallInt", -1, "5", "#*5", "trailing"},
    };
    for (const auto& c : cases) {
        auto item = avionics::ParseSysVarLine(c.line);
        // ASSERT ends the whole test on the first unparsed line, so item is never dereferenced
        // when empty.
        ASSERT_TRUE(item.has_value()) << c.line;
        EXPECT_EQ(item->szName, c.name) << c.line;
        EXPECT_EQ(item->szType, c.type) << c.line;
        EXPECT_EQ(item->nValue, c.value) << c.line;
        EXPECT_EQ(item->szMultiplier, c.multiplier) << c.line;
        EXPECT_EQ(item->szConversion, c.conversion) << c.line;
        EXPECT_EQ(item->szComment, c.comment) << c.line;
    }
}

TEST(SysVar, LinesThatListNoVariableAreSkipped) {
    // Skipped lines include blank and CR-only lines, a leading "//", non-hex or nine-digit
    // offsets, a missing name, bits outside 0 to 31 or malformed bit text, and a size field 32
    // characters long.
    for (const char* line : {"", "\r", "   ", "// 5400 2 NAME", "XXXX 2 NAME", "xXxX1 2 NAME", "5400 2", "5400",
                             "5400 .x NAME", "5400 . NAME", "5400 .32 NAME", "5400 .-1 NAME", "5400 .3x NAME",
                             "G400 2 NAME", "123456789 2 NAME", "5400 12345678901234567890123456789012 NAME"}) {
        EXPECT_FALSE(avionics::ParseSysVarLine(line).has_value()) << '"' << line << '"';
    }
    // Leading blanks are not a comment marker, but the offset is then "//".
    EXPECT_FALSE(avionics::ParseSysVarLine("  // x y").has_value());
}

TEST(SysVar, LastLineWithoutLineFeedIsLost) {
    // The third line has no terminating line feed, so only two items come back, yet the stream
    // still counts as readable.
    const auto list = Read("5400 2 FIRST\n5402 2 SECOND\n5404 2 LAST");
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[1].szName, "SECOND");
    EXPECT_TRUE(list.bReadable);
    // The same text with a final line feed yields all three items.
    EXPECT_EQ(Read("5400 2 FIRST\n5402 2 SECOND\n5404 2 LAST\n").items.size(), 3u);
}

TEST(SysVar, OverlongLinesAndGarbageLoseOnlyThemselves) {
    std::string text = "5400 2 BEFORE\n";
    // The seven-character prefix plus kMaxSysVarLine name characters makes this line longer than
    // the limit, so it is discarded.
    text += "5400 2 " + std::string(avionics::kMaxSysVarLine, 'N') + "\n";         // too long
    text += "5400 2 " + std::string(avionics::kMaxSysVarLine - 8, 'F') + "\n";     // exactly fits
    // Binary bytes with embedded NULs and a tab, built with Bytes so the NULs survive.
    text += Bytes("\x00\xff\x01 5400\t2\x00") + "\n";
    // A 3 MiB line of DEL bytes, far past the line limit, must not swallow the line that follows
    // it.
    text += std::string(3 * 1024 * 1024, '\x7f') + "\n";
    text += "5402 4 AFTER\n";
    const auto list = Read(text);
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].szName, "BEFORE");
    EXPECT_EQ(list.items[1].szName.size(), avionics::kMaxSysVarLine - 8);
    EXPECT_EQ(list.items[2].szName, "AFTER");
}

TEST(SysVar, MissingFileIsUnreadable) {
    testsupport::TempDir dir;
    // The path overload is given a file that is never created in the fresh temporary directory.
    const auto list = avionics::ReadSysVar(dir / "SysVar.txt");
    EXPECT_FALSE(list.bReadable);
    EXPECT_TRUE(list.items.empty());
}

}  // namespace
