/*
 * Parses a tab-separated mapping table into offset rows and event rows, and converts values
 * between FlightGear property text and offset numbers. ParseMappingTable cuts the text into lines
 * and tab fields and skips blank and '#' lines. A first field of "event" goes to ParseEventRow and
 * any other first field goes to ParseOffsetRow; both hand their trailing words to ParseConversion.
 * At run time, ToOffsetValue and ToPropertyText translate through a row's Conversion. EncodeField
 * and DecodeField move the resulting number into and out of the row's FieldType bytes. Parsing
 * stops at the first bad row and leaves the caller's table as it was.
 */
#include "MappingTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fgbridge {

namespace {

// Each entry gives the name, the size in bytes, whether the type is signed and whether it is
// floating point. FindFieldType returns pointers into this static array, so an OffsetRow's type
// pointer stays valid for the whole run.
constexpr FieldType kFieldTypes[] = {
    {"byte", 1, false, false},  {"sbyte", 1, true, false}, {"short", 2, true, false},
    {"ushort", 2, false, false}, {"int", 4, true, false},   {"uint", 4, false, false},
    {"long", 8, true, false},   {"float", 4, true, true},  {"double", 8, true, true},
};

// LoadMappingTable reads one byte more than this, so a file exactly at the limit can be told apart
// from a larger one.
constexpr std::size_t kMaxTableSize = 1 << 20;

// Splits on every tab and trims spaces from both ends and carriage returns from the end of each
// field. Only trailing empty fields are dropped, so "a\t\tb" keeps its empty middle field while
// "a\tb\t\t" gives two fields. An empty line gives no fields at all.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        std::string field(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        while (!field.empty() && (field.back() == ' ' || field.back() == '\r')) field.pop_back();
        while (!field.empty() && field.front() == ' ') field.erase(field.begin());
        fields.push_back(field);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

// A plain number (optional<double> here trips GCC 12's uninitialised-use check).
bool ParseNumber(std::string_view text, double* value) {
    // Accepts only text that strtod consumes completely and that is finite: "12 kg", "inf" and
    // "nan" all fail. The copy gives strtod a NUL-terminated string, which a string_view need not
    // be.
    if (text.empty()) return false;
    const std::string copy(text);
    char* end = nullptr;
    *value = std::strtod(copy.c_str(), &end);
    return end != copy.c_str() && *end == '\0' && std::isfinite(*value);
}

std::string FormatNumber(double value) {
    char text[32];
    // Ten significant digits: 1/3 prints as "0.3333333333" and 16383 prints without a decimal
    // point.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Four BCD digits as a number; nothing when a nibble is not a digit.
std::optional<int> FromBcd(std::uint32_t bcd, int digits) {
    int value = 0;
    // Reads nibbles from the most significant one down: 0x1830 with 4 digits builds 1, 18, 183,
    // 1830. A nibble from A to F gives no value.
    for (int i = digits - 1; i >= 0; --i) {
        const std::uint32_t nibble = (bcd >> (4 * i)) & 0xF;
        if (nibble > 9) return std::nullopt;
        value = value * 10 + static_cast<int>(nibble);
    }
    return value;
}

// Writes the lowest `digits` decimal digits, least significant nibble first. Higher digits are
// dropped, so 12345 with 4 digits gives 0x2345.
std::uint32_t ToBcd(int value, int digits) {
    std::uint32_t bcd = 0;
    for (int i = 0; i < digits; ++i) {
        bcd |= static_cast<std::uint32_t>(value % 10) << (4 * i);
        value /= 10;
    }
    return bcd;
}

// Every '|' alternative must start with '/' and contain no space. An empty alternative, as in
// "/a||/b" or a trailing '|', fails the whole list.
bool IsPropertyList(const std::string& paths) {
    for (const std::string& path : SplitAlternatives(paths)) {
        if (path.empty() || path[0] != '/' || path.find(' ') != std::string::npos) return false;
    }
    return true;
}

// Prefixes the reason with its line number and returns false, so a caller can write `return
// Fail(...)`.
bool Fail(std::string* error, int line, const std::string& reason) {
    *error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

// Expects a hex offset, a type, "r" or "rw", a property list, then the conversion words from index
// 4 on. The offset must lie in 0..0xFFFF and the whole value must fit below 0x10000. A 4-byte int
// at 0xFFFC passes, while one at 0xFFFD would reach 0x10001 and is refused.
bool ParseOffsetRow(const std::vector<std::string>& fields, int line, OffsetRow* row, std::string* error) {
    // offset, type, access, property, conversion words...
    if (fields.size() < 5) return Fail(error, line, "an offset row needs offset, type, access, property and conversion");
    char* end = nullptr;
    // Base 16 takes the offset with or without a 0x prefix; any character strtoul leaves over is
    // refused.
    const unsigned long offset = std::strtoul(fields[0].c_str(), &end, 16);
    if (*end != '\0' || offset > 0xFFFF) return Fail(error, line, "bad offset '" + fields[0] + "'");
    row->offset = static_cast<std::uint32_t>(offset);
    row->type = FindFieldType(fields[1]);
    if (!row->type) return Fail(error, line, "unknown type '" + fields[1] + "'");
    if (row->offset + row->type->size > 0x10000) return Fail(error, line, "the value reaches past the offset space");
    if (fields[2] != "r" && fields[2] != "rw") return Fail(error, line, "access must be r or rw, not '" + fields[2] + "'");
    row->writable = fields[2] == "rw";
    if (!IsPropertyList(fields[3])) return Fail(error, line, "the property must be an absolute path");
    row->property = fields[3];
    std::string reason;
    if (!ParseConversion(fields, 4, &row->conversion, &reason)) return Fail(error, line, reason);
    // A bit conversion needs an integer type wide enough to hold that bit. Bit 8 fails on a 1-byte
    // "byte" and passes on a 2-byte "short"; any float type fails.
    if (row->conversion.kind == Conversion::Kind::Bit &&
        (row->type->isFloat || row->conversion.bit >= static_cast<int>(row->type->size * 8))) {
        return Fail(error, line, "bit " + std::to_string(row->conversion.bit) + " is not in a " + row->type->name);
    }
    row->line = line;
    return true;
}

// Expects "event", the event name, the action, the property or command name, then the action's
// arguments. Counts are exact per action: set takes one value, toggle at most one, step exactly
// three numbers and command none. For data, everything after the property goes to ParseConversion.
bool ParseEventRow(const std::vector<std::string>& fields, int line, EventRow* row, std::string* error) {
    // "event", name, action, property or command, arguments...
    if (fields.size() < 4) return Fail(error, line, "an event row needs event, name, action and property");
    row->name = fields[1];
    row->property = fields[3];
    row->line = line;
    const std::string& action = fields[2];
    // A command row's fourth field is a command name, so it skips the absolute-path check.
    const bool isCommand = action == "command";
    if (!isCommand && !IsPropertyList(row->property)) {
        return Fail(error, line, "the property must be an absolute path");
    }
    if (action == "set") {
        if (fields.size() != 5) return Fail(error, line, "set takes a property and a value");
        row->action = EventRow::Action::Set;
        row->value = fields[4];
    } else if (action == "toggle") {
        if (fields.size() > 5) return Fail(error, line, "toggle takes a property and an optional on value");
        row->action = EventRow::Action::Toggle;
        // With no on value given, toggle switches between "1" and off.
        row->value = fields.size() == 5 ? fields[4] : "1";
    } else if (action == "step") {
        double step = 0, low = 0, high = 0;
        // All three numbers must parse, the step must be non-zero and low must not exceed high;
        // low equal to high is accepted.
        if (fields.size() != 7 || !ParseNumber(fields[4], &step) || !ParseNumber(fields[5], &low) ||
            !ParseNumber(fields[6], &high) || step == 0 || low > high) {
            return Fail(error, line, "step takes a property, a non-zero step, a low and a high bound");
        }
        row->action = EventRow::Action::Step;
        row->step = step;
        row->low = low;
        row->high = high;
    } else if (action == "data") {
        row->action = EventRow::Action::Data;
        std::string reason;
        if (!ParseConversion(fields, 4, &row->conversion, &reason)) return Fail(error, line, reason);
        // Every conversion kind except bit is allowed for data events.
        if (row->conversion.kind == Conversion::Kind::Bit) return Fail(error, line, "data cannot go through a bit");
    } else if (isCommand) {
        // Takes exactly four fields, and the name must be non-empty with no space.
        if (fields.size() != 4 || row->property.empty() || row->property.find(' ') != std::string::npos) {
            return Fail(error, line, "command takes one command name");
        }
        row->action = EventRow::Action::Command;
    } else {
        return Fail(error, line, "unknown action '" + action + "'");
    }
    return true;
}

}  // namespace

// Always returns at least one element: "" gives {""} and "/a|" gives {"/a", ""}. This is why
// IsPropertyList has to check each part for emptiness.
std::vector<std::string> SplitAlternatives(const std::string& paths) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = paths.find('|', start);
        parts.push_back(paths.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

// A linear, case-sensitive exact match against the type names; an unknown name gives nullptr.
const FieldType* FindFieldType(std::string_view name) {
    for (const auto& type : kFieldTypes) {
        if (name == type.name) return &type;
    }
    return nullptr;
}

// Floats are copied in their native layout. Integers are rounded half away from zero and clamped
// to the type's range: 300.6 into a "byte" rounds to 301 and clamps to 255, and -1 into a "ushort"
// becomes 0. NaN and infinities become 0, not the range limit.
void EncodeField(const FieldType& type, double raw, std::uint8_t* out) {
    if (type.isFloat) {
        if (type.size == 4) {
            const float value = static_cast<float>(raw);
            std::memcpy(out, &value, 4);
        } else {
            std::memcpy(out, &raw, 8);
        }
        return;
    }
    const int bits = static_cast<int>(type.size * 8);
    // For a 16-bit signed type this gives -32768 and 32767; for an unsigned one it gives 0 and
    // 65535.
    const double low = type.isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
    const double high = type.isSigned ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
    double rounded = std::round(raw);
    if (!std::isfinite(rounded)) rounded = 0;
    rounded = std::clamp(rounded, low, high);
    // 2^63 - 1 is not a double; the largest double below it is.
    const std::uint64_t bitsValue = type.isSigned
                                        ? static_cast<std::uint64_t>(static_cast<std::int64_t>(
                                              std::min(rounded, 9223372036854774784.0)))
                                        : static_cast<std::uint64_t>(std::min(rounded, 18446744073709549568.0));
    // Bytes are written lowest first. A negative value cast through int64 keeps its
    // two's-complement bits, so -2 in a "short" stores FE FF.
    for (std::uint32_t i = 0; i < type.size; ++i) out[i] = static_cast<std::uint8_t>(bitsValue >> (8 * i));
}

// Floats are copied back as they are. Integers are assembled little-endian, and narrower signed
// types are sign-extended from their top bit.
double DecodeField(const FieldType& type, const std::uint8_t* in) {
    if (type.isFloat) {
        if (type.size == 4) {
            float value;
            std::memcpy(&value, in, 4);
            return value;
        }
        double value;
        std::memcpy(&value, in, 8);
        return value;
    }
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < type.size; ++i) value |= std::uint64_t {in[i]} << (8 * i);
    // For the bytes FE FF read as "short", the value is 0xFFFE with bit 15 set. The upper 48 bits
    // are filled in, so the result is -2.
    if (type.isSigned && type.size < 8 && (value >> (type.size * 8 - 1)) & 1) value |= ~0ULL << (type.size * 8);
    return type.isSigned ? static_cast<double>(static_cast<std::int64_t>(value)) : static_cast<double>(value);
}

// words[first] names the conversion and the words after it are its arguments. hasNumber is true
// only when there is exactly one argument and it parses as a number. On failure, `conversion` is
// left unchanged and `error` says why.
bool ParseConversion(const std::vector<std::string>& words, std::size_t first, Conversion* conversion,
                     std::string* error) {
    if (first >= words.size()) {
        *error = "no conversion";
        return false;
    }
    const std::string& name = words[first];
    const std::size_t arguments = words.size() - first - 1;
    double value = 0;
    const bool hasNumber = arguments == 1 && ParseNumber(words[first + 1], &value);
    auto wrongArguments = [&](const char* wanted) {
        *error = "conversion " + name + " takes " + wanted;
        return false;
    };
    if (name == "bool") {
        // With no argument the on value is 1. A single argument must be a non-zero number, so both
        // "bool 0" and "bool x" fail.
        if (arguments > 1 || (arguments == 1 && (!hasNumber || value == 0))) return wrongArguments("an optional non-zero on value");
        *conversion = {Conversion::Kind::Bool, arguments == 1 ? value : 1.0, 0, {}};
    } else if (name == "scale") {
        if (!hasNumber || value == 0) return wrongArguments("a non-zero factor");
        *conversion = {Conversion::Kind::Scale, value, 0, {}};
    } else if (name == "bcd-mhz" || name == "bcd") {
        if (arguments != 0) return wrongArguments("no argument");
        *conversion = {name == "bcd" ? Conversion::Kind::Bcd : Conversion::Kind::BcdMhz, 1.0, 0, {}};
    } else if (name == "bit") {
        // Only whole numbers from 0 to 63 pass: 3 is accepted, 3.5 and 64 are not. Whether the bit
        // fits the field is checked later, in ParseOffsetRow.
        if (!hasNumber || value < 0 || value > 63 || value != std::floor(value)) return wrongArguments("a bit number");
        *conversion = {Conversion::Kind::Bit, 1.0, static_cast<int>(value), {}};
    } else if (name == "string-set") {
        // Exactly one non-empty argument: the text written when the offset becomes 1.
        if (arguments != 1 || words[first + 1].empty()) return wrongArguments("the text to write for 1");
        *conversion = {Conversion::Kind::StringSet, 1.0, 0, words[first + 1]};
    } else {
        *error = "unknown conversion '" + name + "'";
        return false;
    }
    return true;
}

// Renders the conversion in the same words the table uses; a Bool with factor 16383 gives "bool
// 16383".
std::string DescribeConversion(const Conversion& conversion) {
    switch (conversion.kind) {
    case Conversion::Kind::Bool: return "bool " + FormatNumber(conversion.factor);
    case Conversion::Kind::Scale: return "scale " + FormatNumber(conversion.factor);
    case Conversion::Kind::BcdMhz: return "bcd-mhz";
    case Conversion::Kind::Bcd: return "bcd";
    case Conversion::Kind::Bit: return "bit " + std::to_string(conversion.bit);
    case Conversion::Kind::StringSet: return "string-set " + conversion.text;
    }
    return {};
}

// Only three inputs count as off: empty text, the exact word "false", and a number equal to zero
// such as "0" or "0.0". "False", "off" and "2" all count as on.
bool IsTruthy(std::string_view text) {
    if (text.empty() || text == "false") return false;
    double number = 0;
    if (ParseNumber(text, &number)) return number != 0;
    return true;
}

std::optional<double> ToOffsetValue(const Conversion& conversion, std::string_view propertyText) {
    switch (conversion.kind) {
    case Conversion::Kind::Bool:
        return IsTruthy(propertyText) ? conversion.factor : 0.0;
    case Conversion::Kind::Bit:
    case Conversion::Kind::StringSet:
        return IsTruthy(propertyText) ? 1.0 : 0.0;
    case Conversion::Kind::Scale: {
        // A Scale conversion also accepts the literal words "true" and "false": with factor 16383,
        // "true" gives 16383 and "false" gives 0.
        if (propertyText == "true" || propertyText == "false") return propertyText == "true" ? conversion.factor : 0.0;
        double number = 0;
        if (!ParseNumber(propertyText, &number)) return std::nullopt;
        return number * conversion.factor;
    }
    case Conversion::Kind::BcdMhz: {
        double mhz = 0;
        // Only frequencies from 100 up to (but not including) 200 MHz are accepted, so the
        // hundredths below stay in 0..9999 and fit four BCD digits.
        if (!ParseNumber(propertyText, &mhz) || mhz < 100 || mhz >= 200) return std::nullopt;
        // 118.325 shows as 118.32: the last digit of a 25 kHz channel is dropped.
        const int hundredths = static_cast<int>(std::floor(mhz * 100 + 0.001)) - 10000;
        return static_cast<double>(ToBcd(hundredths, 4));
    }
    case Conversion::Kind::Bcd: {
        double number = 0;
        // Numbers are rounded to the nearest whole number before encoding: 7000 becomes 0x7000,
        // and 12.6 rounds to 13, which becomes 0x0013.
        if (!ParseNumber(propertyText, &number) || number < 0 || number > 9999) return std::nullopt;
        return static_cast<double>(ToBcd(static_cast<int>(std::lround(number)), 4));
    }
    }
    return std::nullopt;
}

std::optional<std::string> ToPropertyText(const Conversion& conversion, double offsetValue) {
    switch (conversion.kind) {
    case Conversion::Kind::Bool:
    case Conversion::Kind::Bit:
        // Bool and Bit both give "1" for any non-zero value, whatever the conversion's factor.
        return std::string(offsetValue != 0 ? "1" : "0");
    case Conversion::Kind::StringSet:
        // A StringSet gives its text for any non-zero value and empty text for zero.
        return offsetValue != 0 ? conversion.text : std::string();
    case Conversion::Kind::Scale:
        // Divides back by the factor: 8192 with factor 16384 gives "0.5".
        return FormatNumber(offsetValue / conversion.factor);
    case Conversion::Kind::BcdMhz: {
        // Values outside 0..0xFFFF cannot be four BCD digits. Those values, and any with a nibble
        // above 9, give nothing.
        if (offsetValue < 0 || offsetValue > 0xFFFF) return std::nullopt;
        const auto hundredths = FromBcd(static_cast<std::uint32_t>(offsetValue), 4);
        if (!hundredths) return std::nullopt;
        // 0x2345 gives hundredths 2345, so khz is 100000 + 23450 = 123450. 0x1832 gives 118320;
        // its remainder modulo 50 is 20, so the value becomes 118325.
        int khz = 100000 + *hundredths * 10;
        // A 25 kHz channel whose last digit was dropped (x.x2, x.x7) gets its 5 back.
        if (khz % 50 == 20) khz += 5;
        char text[16];
        // Always prints three decimals: 123450 gives "123.450".
        std::snprintf(text, sizeof text, "%d.%03d", khz / 1000, khz % 1000);
        return std::string(text);
    }
    case Conversion::Kind::Bcd: {
        if (offsetValue < 0 || offsetValue > 0xFFFF) return std::nullopt;
        const auto value = FromBcd(static_cast<std::uint32_t>(offsetValue), 4);
        if (!value) return std::nullopt;
        return std::to_string(*value);
    }
    }
    return std::nullopt;
}

// Line numbers count every line, including blank and comment lines, so errors point to the right
// line of the file. A last line without '\n' is still read. Rows are built in a local table and
// moved into `table` only when every line parses.
bool ParseMappingTable(std::string_view text, MappingTable* table, std::string* error) {
    MappingTable parsed;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // When no newline is left, find returns npos, and min caps it at the text's end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::vector<std::string> fields = SplitFields(line);
        // Lines with no fields, lines whose first field is empty (such as a line starting with a
        // tab) and lines starting with '#' are skipped whole.
        if (fields.empty() || fields[0].empty() || fields[0][0] == '#') continue;
        if (fields[0] == "event") {
            EventRow row;
            if (!ParseEventRow(fields, lineNumber, &row, error)) return false;
            parsed.events.push_back(std::move(row));
        } else {
            OffsetRow row;
            if (!ParseOffsetRow(fields, lineNumber, &row, error)) return false;
            parsed.offsets.push_back(std::move(row));
        }
    }
    *table = std::move(parsed);
    return true;
}

bool LoadMappingTable(const std::filesystem::path& path, MappingTable* table, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path.string();
        return false;
    }
    // Asks for kMaxTableSize + 1 bytes. Getting all of them means the file is over the limit; a
    // shorter read is trimmed to what gcount reports.
    std::string text(kMaxTableSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxTableSize) {
        *error = path.string() + " is larger than 1 MiB";
        return false;
    }
    // Parse errors get the path prefixed, giving "path: line N: reason".
    if (!ParseMappingTable(text, table, error)) {
        *error = path.string() + ": " + *error;
        return false;
    }
    return true;
}

// row.type must be set, as it is for every row ParseOffsetRow accepts. The offset is at most
// 0xFFFF, so "0x%04X" takes six characters plus the terminating NUL.
std::string DescribeRow(const OffsetRow& row) {
    char offset[8];
    std::snprintf(offset, sizeof offset, "0x%04X", row.offset);
    return std::string(offset) + " " + row.type->name + " " + (row.writable ? "rw " : "r ") + row.property + " (" +
           DescribeConversion(row.conversion) + ")";
}

// Set shows its value, while Toggle leaves out its on value.
std::string DescribeEvent(const EventRow& row) {
    switch (row.action) {
    case EventRow::Action::Set: return row.name + ": set " + row.property + " " + row.value;
    case EventRow::Action::Toggle: return row.name + ": toggle " + row.property;
    case EventRow::Action::Step:
        return row.name + ": step " + row.property + " by " + FormatNumber(row.step) + " within " +
               FormatNumber(row.low) + ".." + FormatNumber(row.high);
    case EventRow::Action::Data: return row.name + ": data to " + row.property + " (" + DescribeConversion(row.conversion) + ")";
    case EventRow::Action::Command: return row.name + ": run " + row.property;
    }
    return row.name;
}

}  // namespace fgbridge
