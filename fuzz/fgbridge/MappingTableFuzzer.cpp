// Feeds arbitrary text to the mapping table parser. The first line is also
// taken as a property value and every parsed row converts it both ways, as
// the bridge does with what FlightGear answers and what clients write.
#include "MappingTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fgbridge::MappingTable table;
    std::string error;
    if (!fgbridge::ParseMappingTable(text, &table, &error)) {
        if (error.rfind("line ", 0) != 0) __builtin_trap();  // every refusal names its line
        return 0;
    }
    const std::string_view value = text.substr(0, text.find('\n'));
    for (const auto& row : table.offsets) {
        std::uint8_t field[8] = {};
        if (const auto number = fgbridge::ToOffsetValue(row.conversion, value)) {
            fgbridge::EncodeField(*row.type, *number, field);
        }
        const double raw = fgbridge::DecodeField(*row.type, field);
        (void)fgbridge::ToPropertyText(row.conversion, raw);
        (void)fgbridge::DescribeRow(row);
    }
    for (const auto& row : table.events) (void)fgbridge::DescribeEvent(row);
    return 0;
}
