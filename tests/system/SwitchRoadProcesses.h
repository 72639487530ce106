/*
 * Builds the XML of a Kestrova configuration from switch, LED and action fragments, and provides a
 * gtest fixture that runs ksv-board, kestrova and a KsvSim together. A test calls ServeBoards
 * first, then WriteConfiguration, then StartProgram, which blocks until the program reports its
 * interfaces loaded. Every status line the program prints while a wait runs is kept in `lines`, so
 * Lines() can add the program's output to a failure message. Switches are pressed and board state
 * is read by running ksv-board once per call through RunTool, which expects exit code 0.
 */
#pragma once

// The real programs of a switch road, each in the test's isolated folders:
// ksv-sim, ksv-board serving virtual boards, and kestrova --headless.
#include "KsvSim.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace roadtest {

using namespace std::chrono_literals;

inline std::string Bin(const std::string& name) { return (testsupport::BinDir() / name).string(); }

// The tree key of switch `number` (1..128) of a board, as the configuration stores it.
inline std::string SwitchKey(const std::string& serial, int number) {
    // Switches 1..64 fill rows 0..7 with eight columns each, and 65..128 fold back to rows 0..7 at
    // columns 8..15. For example, switch 10 is row 1, column 1, stored as 0101. Switch 72 gives
    // row 8, column 7, which folds to row 0, column 15 and is stored as 0015.
    int row = (number - 1) / 8;
    int column = (number - 1) % 8;
    if (number > 64) {
        row -= 8;
        column += 8;
    }
    char key[32];
    // The key is the serial, then "01", then the four digits of row * 100 + column, then "00".
    // snprintf cuts the key at 31 characters, so serials of up to 23 characters fit whole.
    std::snprintf(key, sizeof key, "%s01%04d00", serial.c_str(), row * 100 + column);
    return key;
}

// The name and the actions are inserted without XML escaping, so they must already be valid inside
// attribute and CDATA text. The name serves as both the display name and the description; the
// toggle test passes flags 8 here.
inline std::string Port(const std::string& serial, int number, const std::string& name, const std::string& actions,
                        int flags = 0) {
    return "<item displayname=\"" + name + "\" key=\"" + SwitchKey(serial, number) + "\" flags=\"" +
           std::to_string(flags) + "\"><description><![CDATA[" + name + "]]></description><actions>" + actions +
           "</actions></item>";
}

// An FSUIPC action on a byte; the offset is stored in decimal.
inline std::string OffsetAction(int direction, const std::string& operation, int offset, int data, int sleep = 0) {
    // The tests treat direction 1 as the press and 0 as the release: an "inc" of 2 on press and a
    // "dec" of 5 on release take 10 to 12 and then to 7.
    return "<action type=\"7\" direction=\"" + std::to_string(direction) + "\"><data name=\"Test\" offset=\"" +
           std::to_string(offset) + "\" opp=\"" + operation + "\" offsettype=\"1\" data=\"" + std::to_string(data) +
           "\" sleep=\"" + std::to_string(sleep) + "\" min=\"-1\" max=\"-1\" bit=\"0\" calculate=\"\"/></action>";
}

inline std::string VariableAction(int direction, const std::string& variable, const std::string& operation,
                                  const std::string& value) {
    return "<action type=\"8\" direction=\"" + std::to_string(direction) + "\"><data variable=\"" + variable +
           "\" opp=\"" + operation + "\" value=\"" + value + "\" outputdata=\"\"/></action>";
}

// A type 11 output: on while `variable` compares true against `value`.
inline std::string VariableOutputAction(const std::string& variable, const std::string& comparison,
                                        const std::string& value) {
    return "<action type=\"11\" direction=\"2\"><data variable=\"" + variable + "\" opp=\"" + comparison +
           "\" value=\"" + value + "\" outputdata=\"\"/></action>";
}

// LED `number` (1..256) of a board, as the configuration stores it.
inline std::string Led(const std::string& serial, int number, const std::string& name, const std::string& actions) {
    char key[32];
    // LED numbers are not folded into rows and columns the way switches are: LED 7 becomes the
    // serial, then "02", then 0007, then "00".
    std::snprintf(key, sizeof key, "%s02%04d00", serial.c_str(), number);
    return "<item displayname=\"" + name + "\" key=\"" + key + "\" flags=\"0\"><description><![CDATA[" + name +
           "]]></description><actions>" + actions + "</actions></item>";
}

// A keystroke action of `type` (1 to 5) for the window of `className` and `title`.
inline std::string KeysAction(int type, int direction, const std::string& className, const std::string& title,
                              const std::string& script) {
    // The tests use type 1 with an empty class and title to reach the focused window, and type 3
    // with both set to reach a named window that lacks focus.
    return "<action type=\"" + std::to_string(type) + "\" direction=\"" + std::to_string(direction) +
           "\"><data title=\"" + title + "\" class=\"" + className +
           "\" parenttitle=\"\" parentclass=\"\" filename=\"\" md5=\"\" remote=\"0\" remotehost=\"\" "
           "leavefocus=\"0\"><![CDATA[" +
           script + "]]></data></action>";
}

inline std::string EventAction(int direction, const std::string& name, const std::string& data) {
    // `name` is the event, such as THROTTLE_FULL, that ksv-sim's "events" listing is expected to
    // show.
    return "<action type=\"18\" direction=\"" + std::to_string(direction) + "\"><data name=\"" + name +
           "\" data=\"" + data + "\"/></action>";
}

inline std::string KeysViaFsuipcAction(int direction, const std::string& script) {
    // The tests expect this script's keys to reach the simulator as key records written at offset
    // 0x3200.
    return "<action type=\"6\" direction=\"" + std::to_string(direction) +
           "\"><data title=\"\" class=\"\" parenttitle=\"\" parentclass=\"\" filename=\"\" md5=\"\" remote=\"0\" "
           "remotehost=\"\" leavefocus=\"0\"><![CDATA[" +
           script + "]]></data></action>";
}

inline std::string Module(const std::string& serial, const std::string& name, const std::string& items) {
    return "<module serial=\"" + serial + "\" displayname=\"" + name + "\"><items>" + items + "</items></module>";
}

inline std::string Configuration(const std::string& modules) {
    return "<veltranelimited><kestrova><config version=\"2.0\">" + modules + "</config></kestrova></veltranelimited>";
}

// Polls `done` until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    // `done` is checked before the deadline is, so it runs at least once even with a zero timeout.
    // With a 10 ms poll, a true result can lag its condition by about that much.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The LEDs lit in the lit_leds list of a board's JSON state.
inline std::set<int> LitLeds(const std::string& state) {
    std::set<int> lit;
    // The 12 skipped characters are the marker `"lit_leds":[` itself, and the list runs to the
    // first ']' after it. "lit_leds":[3,7] gives {3, 7}. An empty list and a missing list both
    // give an empty set. A non-numeric item makes std::stoi throw.
    const auto at = state.find("\"lit_leds\":[");
    if (at == std::string::npos) return lit;
    std::istringstream in(state.substr(at + 12, state.find(']', at) - at - 12));
    for (std::string number; std::getline(in, number, ',');) {
        if (!number.empty()) lit.insert(std::stoi(number));
    }
    return lit;
}

// Runs a tool to its end; its standard output.
inline std::string RunTool(const std::vector<std::string>& argv) {
    // Output is gathered until ReadLine yields nothing, and then the exit code must be 0. argv
    // needs at least two items, because the failure message reads argv.at(1).
    testsupport::ChildProcess tool(argv);
    std::string out;
    while (auto line = tool.ReadLine(10s)) out += *line + "\n";
    EXPECT_EQ(tool.Wait(10s), 0) << argv.at(0) << " " << argv.at(1);
    return out;
}

class SwitchRoad : public ::testing::Test {
protected:
    // Serves the boards ("PRODUCT:SERIAL") until the test ends.
    void ServeBoards(const std::vector<std::string>& boards) {
        std::vector<std::string> argv {Bin("ksv-board"), "serve"};
        argv.insert(argv.end(), boards.begin(), boards.end());
        boardServer = std::make_unique<testsupport::ChildProcess>(argv);
        std::optional<std::string> line;
        // Lines before "ready" are discarded. If nothing arrives within 10 s, `line` is empty and
        // the assertion fails; in a void helper that returns only from this method, so the test
        // continues unless it checks HasFatalFailure.
        while ((line = boardServer->ReadLine(10s)) && *line != "ready") {
        }
        ASSERT_TRUE(line.has_value()) << "ksv-board serve did not get ready";
    }

    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before StartProgram reads the data folder.
    void WriteConfiguration(const std::string& text) { std::ofstream(folders.Data() / "Kestrova.xml") << text; }

    void StartProgram() {
        program = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string> {Bin("kestrova"), "--headless", "--data-dir", folders.Data().string()});
        // On a time-out or end of output, every line captured so far is printed with the failure.
        ASSERT_TRUE(WaitForLine("[2] Interfaces loaded.")) << Lines();
    }

    // Reads the program's status lines until `line` arrives; false on time-out.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout = 20s) {
        // Each line read, matching or not, is kept in `lines`. Lines are consumed, so a later call
        // cannot find a line that an earlier call already passed. End of output and time-out both
        // give false.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            auto next = program->ReadLine(left);
            if (!next) return false;
            lines.push_back(*next);
            if (*next == line) return true;
        }
    }

    std::string Lines() const {
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        return all;
    }

    void Switch(const std::string& verb, const std::string& serial, int number) {
        // `verb` is passed straight to ksv-board; the tests use "press" and "release".
        RunTool({Bin("ksv-board"), verb, serial, std::to_string(number)});
    }
    std::string BoardState(const std::string& serial) { return RunTool({Bin("ksv-board"), "state", serial, "--json"}); }

    // Waits for the byte at `offset` to read `value`; the last value read.
    std::string WaitForByte(std::uint32_t offset, const std::string& value) {
        std::string last;
        // Returning the last value read lets a caller's EXPECT_EQ print what the byte really held
        // after 5 s.
        WaitUntil([&] { return (last = sim.Get(offset, "Byte")) == value; }, 5s);
        return last;
    }

    // Members are destroyed in reverse order: `lines` and the program go first, then the board
    // server and the simulator, and last the folders the processes use.
    testsupport::IsolatedFolders folders;
    fsuipc::test::KsvSim sim;
    std::unique_ptr<testsupport::ChildProcess> boardServer;
    std::unique_ptr<testsupport::ChildProcess> program;  // ends first
    std::vector<std::string> lines;
};

}  // namespace roadtest
