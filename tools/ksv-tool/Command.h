#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ksvtool {

// One subcommand: runs with the arguments after its name and returns the
// exit status (0 done, 1 failed, 2 bad usage).
struct Command {
    const char* name;
    const char* summary;
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace ksvtool
