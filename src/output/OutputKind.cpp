/*
 * One table pairs each output kind with its key and its list text. Key lookup and the selection
 * list are both drawn from it, and the list is built at compile time. IsValueOn holds the
 * comparison rule of each numeric kind.
 */
#include "output/OutputKind.h"

#include <array>

namespace output {

namespace {

struct KindRow {
    OutputKind kind;
    OutputKindEntry entry;
};

// Rows are in selection-list order; key lookup takes the first row that matches.
constexpr std::array<KindRow, 10> kKinds{{
    {OutputKind::Bit, {"bit", "Bit"}},
    {OutputKind::ValueOn, {"valueon", "Value - On"}},
    {OutputKind::ValueOff, {"valueoff", "Value - Off"}},
    {OutputKind::Value, {"value", "Value - On/Off"}},
    {OutputKind::ValueOffOff, {"valueoffoff", "Value - Off/Off"}},
    {OutputKind::ValueOnOn, {"valueonon", "Value - On/On"}},
    {OutputKind::ValueRangeOn, {"valuerangeon", "Value - Range On"}},
    {OutputKind::ValueRangeOff, {"valuerangeoff", "Value - Range Off"}},
    {OutputKind::ValueMoving, {"valuemoving", "Moving"}},
    {OutputKind::ValueData, {"valuedata", "Value"}},
}};

// Copied from kKinds at compile time, so the list and the lookup cannot disagree.
constexpr std::array<OutputKindEntry, 10> kKindList = [] {
    std::array<OutputKindEntry, 10> list{};
    for (std::size_t i = 0; i < kKinds.size(); ++i) list[i] = kKinds[i].entry;
    return list;
}();

// Uses the same keys "bit" and "value", but shows the text "Value" for the value key.
constexpr std::array<OutputKindEntry, 2> kChannelKindList{{{"bit", "Bit"}, {"value", "Value"}}};

}  // namespace

OutputKind OutputKindFromKey(std::string_view key) {
    for (const auto& row : kKinds) {
        // The compare is exact and case-sensitive, so "Bit" gives Unknown.
        if (key == row.entry.key) return row.kind;
    }
    return OutputKind::Unknown;
}

bool IsValueOn(OutputKind kind, std::int32_t v, std::int32_t min, std::int32_t max, std::int32_t bit) {
    switch (kind) {
    case OutputKind::Bit:
        // Only bits 0..31 exist in a 32-bit value; any other bit number is never set.
        if (bit < 0 || bit > 31) return false;
        // The cast to unsigned lets bit 31 of a negative value test cleanly: v = -1 with bit 31 is
        // on.
        return (static_cast<std::uint32_t>(v) & (std::uint32_t{1} << bit)) != 0;
    case OutputKind::ValueOn:
    // "Value" and ValueOn are on only at min; ValueOff is on for every value except max.
    case OutputKind::Value: return v == min;
    case OutputKind::ValueOff: return v != max;
    case OutputKind::ValueOffOff: return v != max && v != min;
    case OutputKind::ValueOnOn: return v == min || v == max;
    // The range is inclusive: with min 10 and max 20, 20 is on and 21 is off. When min > max,
    // RangeOn is never on and RangeOff is always on.
    case OutputKind::ValueRangeOn: return min <= v && v <= max;
    case OutputKind::ValueRangeOff: return v < min || v > max;
    case OutputKind::ValueMoving:
    case OutputKind::ValueData:
    case OutputKind::Unknown: return false;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

std::span<const OutputKindEntry> OutputKindList() { return kKindList; }

std::span<const OutputKindEntry> ChannelOutputKindList() { return kChannelKindList; }

}  // namespace output
