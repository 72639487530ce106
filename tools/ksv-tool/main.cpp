// ksv-tool: diagnostics for Kestrova Panel Manager.
#include "Command.h"
#include "EvalCommand.h"
#include "MigrateCommand.h"

#include <array>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The dispatch table: main compares the first argument with each name in order and passes the
// remaining arguments to the matching function.
constexpr std::array kCommands = {
    ksvtool::Command{"eval", "evaluate a calculate expression as an output action does", ksvtool::RunEval},
    ksvtool::Command{"migrate", "convert a configuration file of the previous major version", ksvtool::RunMigrate},
};

void PrintUsage(std::ostream& os) {
    os << "Usage: ksv-tool COMMAND [ARGUMENTS...]\n"
          "\n"
          "Diagnostics for Kestrova Panel Manager.\n"
          "\n"
          "Commands:\n";
    for (const auto& command : kCommands) {
        std::string name = command.name;
        // resize pads each name with spaces to ten characters so the summaries start in one
        // column; both names here are shorter than that.
        name.resize(10, ' ');
        os << "  " << name << command.summary << '\n';
    }
    os << "\n"
          "Run 'ksv-tool COMMAND --help' for the arguments of a command.\n";
}

}  // namespace

int main(int argc, char** argv) {
    // No command at all is bad usage: the usage goes to the error stream with status 2, while an
    // explicit help request prints it to the output with status 0.
    if (argc < 2) {
        PrintUsage(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    for (const auto& command : kCommands) {
        if (name == command.name) return command.run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    }
    std::cerr << "ksv-tool: unknown command '" << name << "'\n\n";
    PrintUsage(std::cerr);
    return 2;
}
