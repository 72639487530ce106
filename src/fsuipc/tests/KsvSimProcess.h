#pragma once

#include "TestSupport.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fsuipc::test {

// Starts `ksv-sim serve` from `folder` for the life of this process; null
// when it did not report that it serves. Shared by the tests and benchmarks.
inline std::unique_ptr<testsupport::ChildProcess> StartKsvSim(const std::filesystem::path& folder,
                                                              bool wideClient = false) {
    std::vector<std::string> argv {(folder / "ksv-sim").string(), "serve", "--exit-with-parent"};
    if (wideClient) argv.push_back("--wideclient");
    auto process = std::make_unique<testsupport::ChildProcess>(argv);
    const auto line = process->ReadLine(std::chrono::seconds(10));
    if (!line || line->rfind("ksv-sim: serving", 0) != 0) return nullptr;
    return process;
}

}  // namespace fsuipc::test
