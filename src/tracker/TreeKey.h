#pragma once

#include <string>
#include <string_view>

namespace tracker {

// Key classes of tree keys, from the port type of a description group.
int KeyClassForPortType(int portType);

// The 16-character tree key "%.08s%.02d%.04d%.02d": serial, key class,
// configuration key, sub-index. It is also a port's `key` in the files.
std::string MakeTreeKey(std::string_view serial, int keyClass, int configKey, int subIndex);

}  // namespace tracker
