// ksv-tool migrate as a user meets it: the original is backed up beside the
// file, a second run is refused, links and unreadable paths are handled.
#include "MigrateCommand.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// One version 2 module with a single switch item whose action sets an internal variable, so its
// key is one the converter rewrites; the tests expect it to become 0A1B2C3D01006500.
const char* kConfiguration = R"(<?xml version="1.0"?>
<veltranelimited><kestrova><config version="2.0"><module serial="0A1B2C3D"><items>
<item key="0A1B2C3D01000800" flags="0"><actions><action type="8" direction="1"><data variable="Gear" opp="set" value="1"/></action></actions></item>
</items></module></config></kestrova></veltranelimited>
)";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the command with both streams captured, so each test can check the status and the text
// without touching the console.
Outcome Migrate(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = ksvtool::RunMigrate(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(MigrateCommand, BacksUpBeforeConvertingAndRefusesASecondRun) {
    testsupport::TempDir dir;
    const fs::path file = dir / "Kestrova.xml";
    std::ofstream(file) << kConfiguration;

    const Outcome first = Migrate({file.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    // The backup name is the file's full name with the suffix, looked for beside the file.
    const fs::path backup = dir / "Kestrova.xml.before-migrate";
    EXPECT_EQ(testsupport::ReadFile(backup), kConfiguration);
    EXPECT_NE(first.out.find("The original is kept as " + backup.string()), std::string::npos) << first.out;
    const std::string converted = testsupport::ReadFile(file);
    EXPECT_NE(converted.find("0A1B2C3D01006500"), std::string::npos) << converted;

    // The second run must fail on the backup check alone, leaving the converted file and the
    // backup byte for byte as the first run left them.
    const Outcome second = Migrate({file.string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("was converted already"), std::string::npos) << second.err;
    EXPECT_EQ(testsupport::ReadFile(file), converted);
    EXPECT_EQ(testsupport::ReadFile(backup), kConfiguration);
}

// The backup is expected beside the link's target in real, not beside the link, because the
// command resolves the link before naming the backup.
TEST(MigrateCommand, ALinkIsFollowedToItsFile) {
    testsupport::TempDir dir;
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "Kestrova.xml") << kConfiguration;
    fs::create_symlink(dir / "real" / "Kestrova.xml", dir / "link.xml");

    const Outcome run = Migrate({(dir / "link.xml").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_NE(testsupport::ReadFile(dir / "real" / "Kestrova.xml").find("0A1B2C3D01006500"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(dir / "real" / "Kestrova.xml.before-migrate"), kConfiguration);
}

// Files it does not convert leave no backup behind and are reported, never thrown.
TEST(MigrateCommand, FilesItDoesNotConvertLeaveNoBackup) {
    // status is the expected exit status; folder makes the path a directory instead of a file.
    struct Case {
        const char* name;
        std::string text;
        bool folder;
        int status;
        bool rewritten = false;  // saved again with the same keys
    };
    // No case keeps a backup. The folder is not a regular file, so none is made. The others get
    // one that is removed because no key was converted, including the version 2 file without
    // variable ports, which still ends with status 0.
    const std::vector<Case> cases = {
        {"folder", "", true, 1},
        {"not XML", "<veltranelimited><kestrova", false, 1},
        {"other root", "<other/>", false, 1},
        {"no variable ports", "<veltranelimited><kestrova><config version=\"2.0\"/></kestrova></veltranelimited>", false, 0,
         true},
        {"version 3", "<veltranelimited><kestrova><config version=\"3.0\"/></kestrova></veltranelimited>", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path file = dir / "Kestrova.xml";
        if (c.folder) {
            fs::create_directory(file);
        } else {
            std::ofstream(file) << c.text;
        }
        const Outcome run = Migrate({file.string()});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_FALSE(fs::exists(dir / "Kestrova.xml.before-migrate"));
        if (c.status != 0) {
            EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
        }
        // A folder cannot be read back as text, and a rewritten file may differ in form from its
        // input, so only the remaining cases compare the file with what was written.
        if (!c.folder && !c.rewritten) {
            EXPECT_EQ(testsupport::ReadFile(file), c.text);
        }
    }
}

TEST(MigrateCommand, HelpSaysItIsOnlyForThePreviousMajorVersion) {
    const Outcome run = Migrate({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Only for a configuration file made by the previous major version"), std::string::npos);
    EXPECT_NE(run.out.find("Do not run it on a configuration made by this version"), std::string::npos);
}

}  // namespace
