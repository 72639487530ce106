#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace configmigrate {

// The version 3 tree key of a version 2 switch port key SSSSSSSSCCRRCCXX
// (serial, key class, row, column, sub-index): the number becomes the switch
// number 1..128. Nothing when the key is not 16 characters or its numeric
// part is not all digits, so such keys are kept as they are.
std::optional<std::string> ConvertV2SwitchKey(std::string_view key);

}  // namespace configmigrate
