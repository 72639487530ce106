// The program started on configuration files a hostile or unlucky user left:
// it says on the status line and in the log that the file could not be read
// and where the original is, keeps the user's bytes, and stops at once.
#include "HostileFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ostream>

namespace testsupport {
// Lets gtest print a hostile file by its name in failure messages instead of dumping the struct.
void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }
}  // namespace testsupport

namespace {

using namespace std::chrono_literals;

class HostileConfiguration : public ::testing::TestWithParam<testsupport::HostileFile> {
protected:
    testsupport::IsolatedFolders folders;
};

TEST_P(HostileConfiguration, IsReportedKeptAndNeverHoldsTheProgram) {
    const testsupport::HostileFile& file = GetParam();
    const auto config = folders.Data() / "Kestrova.xml";
    testsupport::PlaceHostileFile(file, config);

    testsupport::ChildProcess program({(testsupport::BinDir() / "kestrova").string(), "--headless", "--data-dir",
                                       folders.Data().string()});
    // The original is expected under the .unreadable name only when the program would otherwise
    // save over the configuration path; in every other case it must still sit at Kestrova.xml.
    const std::string keptName = file.replacedBySave ? "Kestrova.xml.unreadable" : "Kestrova.xml";
    const std::string expected = std::string("[5] The configuration could not be read (") + file.kind +
                                 "); the original is kept as " + keptName;
    std::string lines;
    bool reported = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Reads one line at a time, each read waiting at most 1 s, and collects every line for the
    // failure message; it stops when the exact expected status line appears or when 20 s have
    // passed. A read that returns nothing just goes round the loop again.
    while (!reported && std::chrono::steady_clock::now() < deadline) {
        auto line = program.ReadLine(1s);
        if (!line) continue;
        lines += *line + "\n";
        reported = *line == expected;
    }
    EXPECT_TRUE(reported) << lines;

    // Timing the Kill call shows that SIGTERM ends the program within 5 s even on a configuration
    // it could not read.
    const auto stopping = std::chrono::steady_clock::now();
    const int status = program.Kill(SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
    ASSERT_TRUE(WIFEXITED(status)) << lines;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string log = testsupport::ReadFile(folders.Data() / "Kestrova.log");
    EXPECT_NE(log.find("The configuration file " + config.string() + " could not be read (" + file.kind),
              std::string::npos)
        << log;
    // When the hostile entry is a folder, the file inside it must be untouched; otherwise the kept
    // file must hold the user's exact text.
    if (file.folder) {
        EXPECT_EQ(testsupport::ReadFile(config / "inside"), "kept");
    } else {
        EXPECT_EQ(testsupport::ReadFile(folders.Data() / keptName), file.text);
    }
}

// The name generator turns each file's name into the test's suffix, so every case is named after
// the file it places.
INSTANTIATE_TEST_SUITE_P(Files, HostileConfiguration, ::testing::ValuesIn(testsupport::HostileConfigurationFiles()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
