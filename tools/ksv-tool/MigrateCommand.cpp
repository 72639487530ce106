/*
 * Implements the migrate command. It checks its single argument, resolves a symbolic link to its
 * target and refuses a file whose backup already sits beside it. A regular file is then copied to
 * that backup and handed to the configuration converter. The converter's report decides the rest:
 * the backup is kept only when keys were actually converted, and the report text goes to the
 * output stream on success, or to the error stream with status 1 otherwise. The backup's presence
 * is the only mark this code checks for an earlier conversion.
 */
#include "MigrateCommand.h"

#include "migration/ConfigMigrate.h"

#include <filesystem>
#include <ostream>
#include <system_error>

namespace ksvtool {

namespace fs = std::filesystem;

namespace {

// Beside the converted file; its presence also marks the file as converted.
constexpr const char* kBackupSuffix = ".before-migrate";

void PrintMigrateUsage(std::ostream& os) {
    os << "Usage: ksv-tool migrate FILE\n"
          "\n"
          "Only for a configuration file made by the previous major version of the\n"
          "program. Do not run it on a configuration made by this version: this\n"
          "version's files carry the same version mark, and converting one moves the\n"
          "actions of its switches onto other switches.\n"
          "\n"
          "Converts FILE in place: the keys of switch ports with internal-variable\n"
          "actions move from row/column numbering to switch numbers. A file without a\n"
          "version 2 configuration is left as it is. Before converting, the original is\n"
          "copied to FILE" << kBackupSuffix << " beside it; a file that has such a backup was\n"
          "converted already and is refused. When FILE is a symbolic link, the file it\n"
          "points to is converted. The file is replaced atomically.\n"
          "\n"
          "Exit status: 0 converted or nothing to do; 1 the file could not be read,\n"
          "backed up or written, or was converted already; 2 bad usage.\n";
}

// The file a path names: a symbolic link is followed to its target, so the
// conversion replaces the target and the link stays.
fs::path FileOf(const fs::path& path) {
    // Any error from the link test or from resolving the link falls back to the path as given,
    // which is then passed on unchanged.
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    fs::path target = fs::canonical(path, ec);
    return ec ? path : target;
}

// The suffix is appended to the whole name, so a.xml gives a.xml.before-migrate rather than a
// changed extension.
fs::path BackupOf(const fs::path& file) {
    fs::path backup = file;
    backup += kBackupSuffix;
    return backup;
}

}  // namespace

int RunMigrate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        PrintMigrateUsage(out);
        return 0;
    }
    // Any other lone argument starting with a dash counts as bad usage, so such a file name has to
    // be given with a leading ./ path.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        err << "ksv-tool migrate: expected exactly one FILE\n\n";
        PrintMigrateUsage(err);
        return 2;
    }
    const fs::path file = FileOf(args[0]);
    const fs::path backup = BackupOf(file);
    std::error_code ec;
    // symlink_status also counts a backup that is itself a dangling link, so any entry under that
    // name refuses the run.
    if (fs::exists(fs::symlink_status(backup, ec))) {
        err << "ksv-tool migrate: " << file.string() << " was converted already (its backup " << backup.string()
            << " exists); converting it again would move its switches a second time. Nothing changed.\n";
        return 1;
    }

    // Anything but a plain file is left to the converter to refuse.
    const bool backedUp = fs::is_regular_file(file, ec);
    // copy_options::none makes the copy fail rather than overwrite if a backup appears between the
    // check and the copy.
    if (backedUp && !fs::copy_file(file, backup, fs::copy_options::none, ec)) {
        err << "ksv-tool migrate: cannot back up " << file.string() << " to " << backup.string() << ": "
            << ec.message() << ". Nothing changed.\n";
        return 1;
    }
    configmigrate::MigrationReport report = configmigrate::MigrateConfigurationFile(file);
    const bool changed = report.nResult == kMigrationDone && report.nConvertedKeys > 0;
    // When the converter failed or converted no key, the keys are as they were, so a fresh backup
    // would mark the file as converted and is removed.
    if (backedUp && !changed) fs::remove(backup, ec);  // the file is as it was
    if (report.nResult != kMigrationDone) {
        err << report.szText << '\n';
        return 1;
    }
    out << report.szText << '\n';
    if (changed) out << "The original is kept as " << backup.string() << '\n';
    return 0;
}

}  // namespace ksvtool
