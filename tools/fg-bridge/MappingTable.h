#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fgbridge {

// How the bytes of an offset are laid out, named as the offset list names them.
struct FieldType {
    const char* name;  // byte, sbyte, short, ushort, int, uint, long, float, double
    std::uint32_t size;
    bool isSigned;
    bool isFloat;
};

const FieldType* FindFieldType(std::string_view name);

// Stores `raw` (rounded and clamped to what the type holds) little-endian at `out`.
void EncodeField(const FieldType& type, double raw, std::uint8_t* out);
double DecodeField(const FieldType& type, const std::uint8_t* in);

// How a property's value becomes an offset's number and back.
struct Conversion {
    enum class Kind {
        Bool,       // true/non-zero <-> `factor` (the offset's "on" value), else 0
        Scale,      // offset = property x factor
        BcdMhz,     // radio frequency in MHz <-> 4 BCD digits without the leading 1 (118.30 -> 0x1830)
        Bcd,        // whole number <-> its decimal digits as BCD (7000 -> 0x7000)
        Bit,        // true/non-zero <-> bit `bit` of the offset; the other bits stay memory
        StringSet,  // a text property: non-empty <-> 1; 1 writes `text`, 0 writes ""
    };
    Kind kind = Kind::Scale;
    double factor = 1;
    int bit = 0;
    std::string text;
};

// "bool 16383", "scale 128", "bcd-mhz", "bcd", "bit 3", "string-set dg-heading-hold".
bool ParseConversion(const std::vector<std::string>& words, std::size_t first, Conversion* conversion,
                     std::string* error);
std::string DescribeConversion(const Conversion& conversion);

// Whether a property's text reads as on: "true", a non-zero number, or any other non-empty text.
bool IsTruthy(std::string_view text);
// The offset's number for a property value; nothing when the text does not fit the conversion.
std::optional<double> ToOffsetValue(const Conversion& conversion, std::string_view propertyText);
// The property text for an offset's number; nothing when the number is not valid (bad BCD digits).
std::optional<std::string> ToPropertyText(const Conversion& conversion, double offsetValue);

struct OffsetRow {
    std::uint32_t offset = 0;
    const FieldType* type = nullptr;
    bool writable = false;
    std::string property;  // "A|B": the first one FlightGear has is used
    Conversion conversion;
    int line = 0;
};

struct EventRow {
    enum class Action {
        Set,      // property := value
        Toggle,   // property := on value (default "1") when off, else "0" ("" for text properties)
        Step,     // property moves by `step` within [low, high]
        Data,     // property := the event's data through `conversion`
        Command,  // runs a FlightGear command
    };
    std::string name;
    Action action = Action::Set;
    std::string property;  // the command's name for Command
    std::string value;     // Set's value; Toggle's on value
    double step = 0;
    double low = 0;
    double high = 0;
    Conversion conversion;
    int line = 0;
};

struct MappingTable {
    std::vector<OffsetRow> offsets;
    std::vector<EventRow> events;
};

// Reads the table's text (format in README.md beside this file); false with
// "line N: reason" on the first bad row.
bool ParseMappingTable(std::string_view text, MappingTable* table, std::string* error);
bool LoadMappingTable(const std::filesystem::path& path, MappingTable* table, std::string* error);

// "A|B": a property and its alternatives, in order.
std::vector<std::string> SplitAlternatives(const std::string& paths);

// "0x0BE8 int rw /controls/gear/gear-down (bool 16383)".
std::string DescribeRow(const OffsetRow& row);
// "GEAR_TOGGLE: toggle /controls/gear/gear-down".
std::string DescribeEvent(const EventRow& row);

}  // namespace fgbridge
