/*
 * Turns the lines of "SysVar.txt" into chooser items. ReadSysVar pulls characters one at a time,
 * builds each line up to a fixed length and passes every line that ends in a line feed to
 * ParseSysVarLine. The parser splits a line into at most five blank-separated fields, checks the
 * offset, the size-or-bit field and the field lengths, and then fills in the type, the bit number,
 * the multiplier, the comment and the conversion expression. A line that fails any check gives no
 * item and does not stop the read.
 */
#include "channels/avionics/SysVarReader.h"

#include "channels/avionics/OffsetText.h"

#include <array>
#include <charconv>
#include <fstream>

namespace avionics {

namespace {

// Offset and size fields may be up to 31 characters; name, multiplier and comment fields up to
// 1023. Bit numbers run from 0 to 31.
constexpr std::size_t kMaxShortField = 31;
constexpr std::size_t kMaxLongField = 1023;
constexpr std::size_t kMaxFields = 5;
constexpr int kMaxBit = 31;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Up to five blank-separated fields, each with where it starts in the line.
struct Fields {
    std::array<std::string_view, kMaxFields> text;
    std::array<std::size_t, kMaxFields> start {};
    std::size_t count = 0;
};

// Stops after the fifth field, so text beyond it is not split further; the recorded start
// positions let a comment take the whole rest of the line. Example: "540C .3 Name 0.01 lamp test"
// gives five fields, and the fifth starts at "lamp".
Fields SplitFields(std::string_view line) {
    Fields fields;
    std::size_t pos = 0;
    while (fields.count < kMaxFields) {
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos >= line.size()) break;
        std::size_t end = pos;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        fields.text[fields.count] = line.substr(pos, end - pos);
        fields.start[fields.count] = pos;
        ++fields.count;
        pos = end;
    }
    return fields;
}

// Only these exact spellings count, so "01" or "3" give "Unknown".
const char* TypeOfSize(std::string_view size) {
    if (size == "1") return "Byte";
    if (size == "2") return "SmallInt";
    if (size == "4") return "LongWord";
    if (size == "8") return "Float64";
    return "Unknown";
}

}  // namespace

std::optional<ChooserItem> ParseSysVarLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Comment lines are those starting with "//" or with "XXXX" in any case; a comment after
    // leading blanks still fails later, because "//" is not hexadecimal.
    if (line.empty() || line.substr(0, 2) == "//" || StartsWithIgnoringCase(line, "XXXX")) return std::nullopt;

    const Fields fields = SplitFields(line);
    if (fields.count < 3) return std::nullopt;
    const auto offset = fields.text[0];
    const auto sizeOrBit = fields.text[1];
    // The offset must parse as hexadecimal; the size field is only checked for length here.
    if (offset.size() > kMaxShortField || sizeOrBit.size() > kMaxShortField || !ParseHexOffset(offset)) return std::nullopt;
    for (std::size_t i = 2; i < fields.count; ++i) {
        if (fields.text[i].size() > kMaxLongField) return std::nullopt;
    }

    ChooserItem item;
    item.szOffset = std::string(offset);
    item.szName = std::string(fields.text[2]);
    // ".N" names bit N of a byte. The first-digit check rejects the sign that from_chars would
    // accept, and the end check rejects trailing letters. ".3" gives Byte and bit 3, while ".-1",
    // ".3a" and ".32" are all rejected.
    if (sizeOrBit.front() == '.') {
        const auto digits = sizeOrBit.substr(1);
        int bit = -1;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bit);
        if (digits.empty() || !IsDigit(digits.front()) || error != std::errc() || end != digits.data() + digits.size() || bit > kMaxBit) {
            return std::nullopt;
        }
        item.szType = "Byte";
        item.nValue = bit;
    } else {
        item.szType = TypeOfSize(sizeOrBit);
        item.nValue = -1;
    }

    if (fields.count > 3) {
        const auto fourth = fields.text[3];
        // A fourth field starting with '/' or '#' means no multiplier, and the comment runs from
        // there to the end of the line, inner blanks kept.
        if (fourth.front() == '/' || fourth.front() == '#') {
            item.szComment = std::string(line.substr(fields.start[3]));
        } else {
            item.szMultiplier = std::string(fourth);
            if (fields.count > 4) item.szComment = std::string(line.substr(fields.start[4]));
            // Only a multiplier that starts like a number becomes a conversion: "0.01" gives
            // "#*0.01", while a word is kept as the multiplier alone.
            if (fourth.front() == '.' || IsDigit(fourth.front())) item.szConversion = "#*" + item.szMultiplier;
        }
    }
    return item;
}

ChooserList ReadSysVar(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is marked unreadable with no items.
    if (!in) {
        ChooserList list;
        list.bReadable = false;
        return list;
    }
    return ReadSysVar(in);
}

ChooserList ReadSysVar(std::istream& in) {
    ChooserList list;
    std::streambuf* buffer = in.rdbuf();
    // A stream without a buffer gives an empty list that still counts as readable.
    if (!buffer) return list;
    std::string line;
    line.reserve(kMaxSysVarLine);
    bool overlong = false;
    for (;;) {
        const auto c = buffer->sbumpc();
        // A last line without its line feed is not read.
        if (c == std::char_traits<char>::eof()) break;
        if (c == '\n') {
            if (!overlong) {
                // The line is passed without its line feed; ParseSysVarLine drops a trailing
                // carriage return.
                if (auto item = ParseSysVarLine(line)) list.items.push_back(std::move(*item));
            }
            line.clear();
            overlong = false;
            continue;
        }
        // Overlong lines are skipped whole; the rest of the file still counts.
        if (line.size() + 1 < kMaxSysVarLine) {
            // Characters are stored while the line holds fewer than 998, so a line may keep 998
            // characters plus its line feed (999, kMaxSysVarLine). The 999th character marks the
            // line as overlong.
            line.push_back(static_cast<char>(c));
        } else {
            overlong = true;
        }
    }
    return list;
}

}  // namespace avionics
