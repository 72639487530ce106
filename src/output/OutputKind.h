#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace output {

// The output kinds of an offset condition (its `opp`).
enum class OutputKind {
    Unknown,
    Bit,            // "bit"
    ValueOn,        // "valueon"
    ValueOff,       // "valueoff"
    Value,          // "value"
    ValueOffOff,    // "valueoffoff"
    ValueOnOn,      // "valueonon"
    ValueRangeOn,   // "valuerangeon"
    ValueRangeOff,  // "valuerangeoff"
    ValueMoving,    // "valuemoving"
    ValueData,      // "valuedata": for 7-segment displays, never on
};

// A key with the text a selection list shows for it.
struct OutputKindEntry {
    const char* key;
    const char* text;
};

// Keys are compared exactly; anything else is Unknown, which is never on.
OutputKind OutputKindFromKey(std::string_view key);

// Whether the condition's number `v` switches the output on for a kind that
// compares numbers (`bit` is the bit number). Moving, ValueData and Unknown
// answer false: moving is decided by the offset's history.
bool IsValueOn(OutputKind kind, std::int32_t v, std::int32_t min, std::int32_t max, std::int32_t bit);

// The selection list of the FSUIPC output page, in list order.
std::span<const OutputKindEntry> OutputKindList();
// The short list of the channel pages that offer only a bit or a value.
std::span<const OutputKindEntry> ChannelOutputKindList();

}  // namespace output
