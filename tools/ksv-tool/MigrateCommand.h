#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ksvtool {

// ksv-tool migrate FILE: converts a version 2 configuration file in place.
int RunMigrate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ksvtool
