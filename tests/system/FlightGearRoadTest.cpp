// The road to FlightGear: kestrova --headless with a virtual board, over
// ksv-fgbridge, to a FlightGear property server. By default the server is the
// scripted one (no FlightGear needed); with KESTROVA_FG_E2E_PORT set it is a
// running FlightGear on that port (tests/system/flightgear-e2e.sh starts one).
// The board is the tests' display board (product 7E57), whose description
// plug-in is not shipped: the program runs from a folder that holds it.
#include "MappingTable.h"
#include "PropsConnection.h"
#include "ScriptedPropsServer.h"
#include "SwitchRoadProcesses.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using roadtest::Bin;
using roadtest::RunTool;
using roadtest::WaitUntil;

constexpr const char* kSerial = "FG000001";
constexpr const char* kComFrequency = "/instrumentation/comm[0]/frequencies/selected-mhz";

// kestrova takes its board description plug-ins from its own folder (the one
// /proc/self/exe names), and the display board's plug-in is kept out of the
// program's. So the program runs from a folder of the test's: a hard link to
// it (a copy where links cannot be made), links to everything else beside it,
// and the display board's plug-in.
class ProgramFolderWithDisplayBoard {
public:
    ProgramFolderWithDisplayBoard() {
        namespace fs = std::filesystem;
        const fs::path bin = testsupport::BinDir();
        for (const auto& entry : fs::directory_iterator(bin)) {
            if (entry.path().filename() != "kestrova") fs::create_symlink(entry.path(), mFolder / entry.path().filename());
        }
        std::error_code ec;
        fs::create_hard_link(bin / "kestrova", mFolder / "kestrova", ec);
        if (ec) fs::copy_file(bin / "kestrova", mFolder / "kestrova");
        fs::create_symlink(KESTROVA_DISPLAY_BOARD_PLUGIN, mFolder / "KestrovaModule7E57.so");
    }
    std::string Program() const { return (mFolder / "kestrova").string(); }

private:
    testsupport::TempDir mFolder;
};

// Where the properties live: the scripted server or a real FlightGear.
class PropertyTree {
public:
    virtual ~PropertyTree() = default;
    virtual std::uint16_t Port() const = 0;
    virtual std::optional<std::string> Get(const std::string& path) = 0;
    virtual void Set(const std::string& path, const std::string& value) = 0;
};

class ScriptedTree : public PropertyTree {
public:
    ScriptedTree() {
        for (const auto& [path, value] : {std::pair {"/controls/gear/gear-down", "false"},
                                          {"/controls/gear/brake-parking", "0"},
                                          {"/controls/lighting/taxi-light", "false"},
                                          {"/instrumentation/comm[0]/frequencies/selected-mhz", "118.3"}}) {
            mServer.Set(path, value);
        }
        mStarted = mServer.Start();
    }
    bool Started() const { return mStarted; }
    std::uint16_t Port() const override { return mServer.Port(); }
    std::optional<std::string> Get(const std::string& path) override { return mServer.Get(path); }
    void Set(const std::string& path, const std::string& value) override { mServer.Set(path, value); }

private:
    fgbridge::test::ScriptedPropsServer mServer;
    bool mStarted = false;
};

// FlightGear itself. Each request has a connection of its own, so nothing a
// set may answer can be taken for the answer to a later get.
class FlightGearTree : public PropertyTree {
public:
    explicit FlightGearTree(std::uint16_t port) : mPort(port) {}
    bool Started() { return Get("/sim/version/flightgear").has_value(); }
    std::uint16_t Port() const override { return mPort; }
    std::optional<std::string> Get(const std::string& path) override {
        fgbridge::PropsConnection connection;
        std::string error;
        std::string line;
        if (!connection.Connect("127.0.0.1", mPort, 5s, &error) ||
            !connection.Send("data\r\nget " + path + "\r\n", &error) ||
            !connection.ReadLine(&line, fgbridge::PropsConnection::Clock::now() + 20s, &error)) {
            return std::nullopt;
        }
        return line;
    }
    void Set(const std::string& path, const std::string& value) override {
        fgbridge::PropsConnection connection;
        std::string error;
        // The get after the set tells that FlightGear has taken it.
        std::string line;
        if (connection.Connect("127.0.0.1", mPort, 5s, &error) &&
            connection.Send("data\r\nset " + path + " " + value + "\r\nget " + path + "\r\n", &error)) {
            connection.ReadLine(&line, fgbridge::PropsConnection::Clock::now() + 20s, &error);
        }
    }

private:
    std::uint16_t mPort;
};

std::string FsuipcWrite(int direction, int offset, int type, int value) {
    return "<action type=\"7\" direction=\"" + std::to_string(direction) + "\"><data name=\"FG\" offset=\"" +
           std::to_string(offset) + "\" opp=\"setvalue\" offsettype=\"" + std::to_string(type) + "\" data=\"" +
           std::to_string(value) + "\" sleep=\"0\" min=\"-1\" max=\"-1\" bit=\"0\" calculate=\"\"/></action>";
}

// An LED lit while bit `bit` of the Word at `offset` is set.
std::string BitOutput(int offset, int bit) {
    return "<action type=\"10\" direction=\"2\"><data name=\"FG\" offset=\"" + std::to_string(offset) +
           "\" opp=\"bit\" offsettype=\"2\" data=\"" + std::to_string(bit) +
           "\" sleep=\"0\" min=\"0\" max=\"0\" bit=\"0\" calculate=\"\"/></action>";
}

// A 7-segment display port of the display board (configkey 1: 5 digits from
// column 9) showing `actions`.
std::string Display(const std::string& serial, const std::string& name, const std::string& actions) {
    return "<item displayname=\"" + name + "\" key=\"" + serial + "04000100\" flags=\"0\"><description><![CDATA[" +
           name + "]]></description><actions>" + actions + "</actions></item>";
}

// The value of the Word at `offset` for a display, through `calculate`.
std::string DisplayOutput(int offset, const std::string& calculate) {
    return "<action type=\"10\" direction=\"2\"><data name=\"FG\" offset=\"" + std::to_string(offset) +
           "\" opp=\"valuedata\" offsettype=\"2\" data=\"0\" sleep=\"0\" min=\"0\" max=\"0\" bit=\"0\" "
           "calculate=\"" + calculate + "\"/></action>";
}

bool IsOn(const std::optional<std::string>& value) { return value && fgbridge::IsTruthy(*value); }

class FlightGearRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* port = std::getenv("KESTROVA_FG_E2E_PORT"); port && *port) {
            auto real = std::make_unique<FlightGearTree>(static_cast<std::uint16_t>(std::atoi(port)));
            ASSERT_TRUE(real->Started()) << "FlightGear does not answer on port " << port;
            tree = std::move(real);
            patience = 60s;  // a request takes a frame; without a GPU that is a few hundred ms
        } else {
            auto scripted = std::make_unique<ScriptedTree>();
            ASSERT_TRUE(scripted->Started());
            tree = std::move(scripted);
        }
        bridge = std::make_unique<testsupport::ChildProcess>(std::vector<std::string> {
            Bin("ksv-fgbridge"), "--port", std::to_string(tree->Port()), "--exit-with-parent"});
        ASSERT_TRUE(WaitFor(*bridge, " events mapped", patience)) << "ksv-fgbridge did not map its table";

        boards = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string> {Bin("ksv-board"), "serve", std::string("7E57:") + kSerial});
        ASSERT_TRUE(WaitFor(*boards, "ready", 10s));

        using roadtest::Port;
        const std::string items =
            Port(kSerial, 1, "Gear down", FsuipcWrite(1, 0x0BE8, 6, 16383)) +
            Port(kSerial, 2, "Parking brake", roadtest::EventAction(1, "PARKING_BRAKES", "0")) +
            Port(kSerial, 3, "COM1 123.45", FsuipcWrite(1, 0x034E, 2, 0x2345)) +
            roadtest::Led(kSerial, 12, "Taxi light", BitOutput(0x0D0C, 3)) +
            // COM1 is 4 BCD digits without the leading 1: 0x2345 reads as the
            // hex text 2345, so the display shows 12345 for 123.45 MHz.
            Display(kSerial, "COM1", DisplayOutput(0x034E, "10000+#H"));
        std::ofstream(folders.Data() / "Kestrova.xml")
            << roadtest::Configuration(roadtest::Module(kSerial, "Pedestal", items));
        program = std::make_unique<testsupport::ChildProcess>(std::vector<std::string> {
            programFolder.Program(), "--headless", "--data-dir", folders.Data().string()});
        ASSERT_TRUE(WaitFor(*program, "[2] Interfaces loaded.", 30s));
    }

    static bool WaitFor(testsupport::ChildProcess& process, const std::string& text, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = process.ReadLine(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (!line) return false;
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }

    void Press(int number) {
        RunTool({Bin("ksv-board"), "press", kSerial, std::to_string(number)});
        RunTool({Bin("ksv-board"), "release", kSerial, std::to_string(number)});
    }
    static bool TaxiLedLit() {
        const std::string state = RunTool({Bin("ksv-board"), "state", kSerial, "--json"});
        const auto start = state.find("\"lit_leds\":[");
        const std::string list = start == std::string::npos ? "" : state.substr(start + 12, state.find(']', start) - start - 12);
        return ("," + list + ",").find(",12,") != std::string::npos;
    }
    // What the COM1 display (columns 8 to 12, counted from 0) shows, as
    // `ksv-board state` reads the lit segments: "8-12: 12345"; empty when dark.
    static std::string ComDisplay() {
        std::istringstream state(RunTool({Bin("ksv-board"), "state", kSerial}));
        for (std::string line; std::getline(state, line);) {
            if (line.rfind("digits 8-", 0) == 0) return line.substr(7);
        }
        return {};
    }

    testsupport::IsolatedFolders folders;
    ProgramFolderWithDisplayBoard programFolder;
    std::unique_ptr<PropertyTree> tree;
    std::chrono::milliseconds patience = 10s;
    std::unique_ptr<testsupport::ChildProcess> bridge;
    std::unique_ptr<testsupport::ChildProcess> boards;
    std::unique_ptr<testsupport::ChildProcess> program;  // ends first
};

TEST_F(FlightGearRoadTest, SwitchesAndLedsWorkTheSimulator) {
    // A switch puts the gear down.
    tree->Set("/controls/gear/gear-down", "false");
    Press(1);
    EXPECT_TRUE(WaitUntil([&] { return IsOn(tree->Get("/controls/gear/gear-down")); }, patience));

    // The taxi light switched on in the simulator lights the LED, and off again.
    tree->Set("/controls/lighting/taxi-light", "true");
    EXPECT_TRUE(WaitUntil([] { return TaxiLedLit(); }, patience));
    tree->Set("/controls/lighting/taxi-light", "false");
    EXPECT_TRUE(WaitUntil([] { return !TaxiLedLit(); }, patience));

    // A SimConnect action toggles the parking brake.
    const bool braked = IsOn(tree->Get("/controls/gear/brake-parking"));
    Press(2);
    EXPECT_TRUE(WaitUntil([&] { return IsOn(tree->Get("/controls/gear/brake-parking")) != braked; }, patience));

    // COM1 tuned in the simulator shows on the display.
    tree->Set(kComFrequency, "121.5");
    EXPECT_TRUE(WaitUntil([] { return ComDisplay() == "8-12: 12150"; }, patience)) << ComDisplay();

    // COM1 set by a switch, and the display follows.
    Press(3);
    EXPECT_TRUE(WaitUntil([&] {
        const auto mhz = tree->Get(kComFrequency);
        return mhz && std::abs(std::strtod(mhz->c_str(), nullptr) - 123.45) < 0.001;
    }, patience));
    EXPECT_TRUE(WaitUntil([] { return ComDisplay() == "8-12: 12345"; }, patience)) << ComDisplay();
}

}  // namespace
