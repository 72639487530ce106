#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fsuipc::test {

// A running `ksv-sim serve` in the test's isolated runtime folder.
class KsvSim {
public:
    explicit KsvSim(bool wideClient = false);
    ~KsvSim();

    bool Running() const { return mRunning; }
    // Starts the server (again); false when it did not report that it serves.
    bool Start();
    // Ends the server with SIGKILL, leaving its socket files behind.
    void Kill();

    // The reply of a control command after its "ok" line; a test failure otherwise.
    std::string Control(const std::string& line);
    std::string Get(std::uint32_t offset, const std::string& type);
    void Set(std::uint32_t offset, const std::string& type, const std::string& value);
    void Fault(const std::string& mode);
    // What the server has served since it started (`ksv-sim stats`).
    struct Served {
        std::uint64_t exchanges = 0;
        std::uint64_t reads = 0;
        std::uint64_t writes = 0;
    };
    Served Stats();
    // The lines of `ksv-sim log` whose offset is `offset`, without the offset.
    std::vector<std::string> Writes(std::uint32_t offset);

private:
    bool mWideClient;
    bool mRunning = false;
    std::unique_ptr<testsupport::ChildProcess> mProcess;
};

}  // namespace fsuipc::test
