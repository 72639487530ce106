#include "MigrateCommand.h"

#include "migration/ConfigMigrate.h"

#include <ostream>

namespace ksvtool {

namespace {

void PrintMigrateUsage(std::ostream& os) {
    os << "Usage: ksv-tool migrate FILE\n"
          "\n"
          "Converts a configuration file of the previous major version in place: the\n"
          "keys of switch ports with internal-variable actions move from row/column\n"
          "numbering to switch numbers. A file without a version 2 configuration is\n"
          "left as it is. The file is replaced atomically.\n"
          "\n"
          "Exit status: 0 converted or nothing to do; 1 the file could not be read or\n"
          "written; 2 bad usage.\n";
}

}  // namespace

int RunMigrate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        PrintMigrateUsage(out);
        return 0;
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        err << "ksv-tool migrate: expected exactly one FILE\n\n";
        PrintMigrateUsage(err);
        return 2;
    }
    configmigrate::MigrationReport report = configmigrate::MigrateConfigurationFile(args[0]);
    (report.nResult == kMigrationDone ? out : err) << report.szText << '\n';
    return report.nResult == kMigrationDone ? 0 : 1;
}

}  // namespace ksvtool
