#pragma once

#include <cstdint>
#include <string_view>

namespace output {

// The decimal integer at the start of `text`, as the C library reads one:
// leading white space, an optional sign, then digits ("12.7" gives 12,
// "1.2346e+05" gives 1). No digits gives 0; values beyond 32 bits give the
// nearest 32-bit value.
std::int32_t LeadingInteger(std::string_view text);

}  // namespace output
