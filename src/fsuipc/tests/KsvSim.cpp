/*
 * Runs and controls a ksv-sim server for one test through its control command channel. Start
 * launches the process and records whether it reported serving; Kill ends it with SIGKILL only
 * while it runs. Every query and setup call is a text command through Control, which turns any
 * reply not starting with "ok" into a test failure and an empty result, so callers see "" rather
 * than an exception.
 */
#include "KsvSim.h"

#include "ControlEndpoint.h"
#include "KsvSimProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>

namespace fsuipc::test {

KsvSim::KsvSim(bool wideClient) : mWideClient(wideClient) { Start(); }

KsvSim::~KsvSim() { Kill(); }

// May be called again after Kill to bring the server back in the same folder.
bool KsvSim::Start() {
    mProcess = StartKsvSim(testsupport::BinDir(), mWideClient);
    mRunning = mProcess != nullptr;
    EXPECT_TRUE(mRunning) << "ksv-sim did not start";
    return mRunning;
}

void KsvSim::Kill() {
    // A server that never started or was already killed is not signalled again.
    if (mProcess && mRunning) mProcess->Kill(SIGKILL);
    mRunning = false;
}

std::string KsvSim::Control(const std::string& line) {
    std::string reply;
    std::string error;
    if (!simstandin::SendControlCommand(line, &reply, &error)) {
        ADD_FAILURE() << line << ": " << error;
        return {};
    }
    // The reply must begin with the line "ok"; the rest after those three characters is the
    // payload.
    if (reply.rfind("ok\n", 0) != 0) {
        ADD_FAILURE() << line << ": " << reply;
        return {};
    }
    return reply.substr(3);
}

std::string KsvSim::Get(std::uint32_t offset, const std::string& type) {
    char text[16];
    // Offsets go out as four upper-case hex digits: 0x0BC0 becomes "get 0x0BC0 Byte".
    std::snprintf(text, sizeof text, "0x%04X", offset);
    std::string value = Control("get " + std::string(text) + " " + type);
    // Drops the single trailing newline so values compare directly with strings such as "170".
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

void KsvSim::Set(std::uint32_t offset, const std::string& type, const std::string& value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", offset);
    Control("set " + std::string(text) + " " + type + " " + value);
}

void KsvSim::Fault(const std::string& mode) { Control("fault " + mode); }

KsvSim::Served KsvSim::Stats() {
    std::istringstream in(Control("stats"));
    Served served;
    for (std::string name; in >> name;) {
        // The reply is name and count pairs; the name picks which field the next count is read
        // into.
        std::uint64_t& count = name == "exchanges" ? served.exchanges : name == "reads" ? served.reads : served.writes;
        if (!(in >> count)) ADD_FAILURE() << "stats: no count after " << name;
    }
    return served;
}

std::vector<std::string> KsvSim::Writes(std::uint32_t offset) {
    char prefix[16];
    // The prefix includes the trailing space so 0x0BC0 does not match 0x0BC01; substr(7) drops
    // that 7-character prefix.
    std::snprintf(prefix, sizeof prefix, "0x%04X ", offset);
    std::istringstream in(Control("log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(7));
    }
    return lines;
}

}  // namespace fsuipc::test
