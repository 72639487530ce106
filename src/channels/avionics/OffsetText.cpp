/*
 * Text helpers shared by the avionics readers: parsing hexadecimal offsets, turning a type name
 * into the spelling of the fsuipc type table, trimming spaces and tabs, and comparing without
 * regard to case. Each works on string views and keeps no state. TrimBlanks returns a view into
 * its argument, so the result lives only as long as the text it came from.
 */
#include "channels/avionics/OffsetText.h"

#include "fsuipc/OffsetType.h"

#include <cctype>

namespace avionics {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A "0x" prefix is stripped only when digits follow, so "0x" alone fails on the 'x'. The 8-digit
// limit keeps the value within 32 bits. Example: "66C0" gives 6, 6, 12, 0, shifted in one by one,
// which is 0x66C0.
std::optional<std::uint32_t> ParseHexOffset(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Walks every type code, including code 0, and returns the table's own spelling of the first
// case-insensitive match. Anything else gets the name of OffsetUnknown.
std::string CanonicalTypeName(std::string_view text) {
    for (std::uint32_t code = 0; code < fsuipc::kOffsetTypeCount; ++code) {
        if (EqualsIgnoringCase(fsuipc::OffsetTypeShortName(code), text)) return fsuipc::OffsetTypeShortName(code);
    }
    return fsuipc::OffsetTypeShortName(fsuipc::OffsetUnknown);
}

int OffsetTypeCode(std::string_view typeName) { return static_cast<int>(fsuipc::OffsetTypeFromName(typeName)); }

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // A view of only blanks, or an empty one, gives an empty view.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char keeps bytes above 0x7F out of std::tolower, which only takes
        // unsigned-char values or EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace avionics
