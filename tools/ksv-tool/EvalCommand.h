#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ksvtool {

// "ksv-tool eval": evaluates a calculate expression and prints its result as
// an output action would show it, or the evaluator's message.
int RunEval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ksvtool
