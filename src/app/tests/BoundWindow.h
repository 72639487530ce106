#pragma once

// The window with two emulated boards bound through the frame, as the
// program runs it; the first board has a configured module.
#include "EmulatedHidBackend.h"
#include "FakePrompts.h"
#include "app/MainWindow.h"
#include "app/UiDispatcher.h"

#include "TestSupport.h"

#include "device/KestrovaControllers.h"
#include "frame/MainFrame.h"
#include "platform/UiThread.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

inline constexpr const char* kFirstSerial = "0A1B2C3D";
inline constexpr const char* kSecondSerial = "5E6F7A8B";
inline constexpr const char* kGearLever = "0A1B2C3D01000100";  // switch 1
inline constexpr const char* kGearGreen = "0A1B2C3D02000100";  // LED 1

inline constexpr const char* kBoundConfig = R"(<?xml version="1.0"?>
<veltranelimited><kestrova><config version="2.0">
  <module serial="0A1B2C3D" displayname="Overhead">
    <items>
      <item displayname="Gear lever" key="0A1B2C3D01000100" flags="8"><description><![CDATA[Main gear]]></description><actions>
          <action displayname="Gear down" type="7" direction="1"><data offset="3048" opp="setvalue" offsettype="3" data="16383"/></action>
          <action displayname="Gear up" type="7" direction="0"><data offset="3048" opp="setvalue" offsettype="3" data="0"/></action>
      </actions></item>
      <item displayname="Gear green" key="0A1B2C3D02000100" flags="0"><description><![CDATA[]]></description><actions/></item>
    </items>
  </module>
</config></kestrova></veltranelimited>)";

// The test's own data and runtime folders. A virtual base, so that peers a
// fixture starts beside the window (a base of their own that derives from
// this too) come up inside these folders and go after the window.
struct IsolatedTest {
    testsupport::IsolatedFolders folders;
};

// The frame and its window over folders of their own, closed as the program
// closes them. Each fixture opens the frame in its own SetUp.
class WindowTest : public ::testing::Test, public virtual IsolatedTest {
public:
    void TearDown() override {
        window.reset();
        mainFrame.BeginClosing();
        if (bound) mainFrame.CleanupData();
        ui.Close();
    }

    // Starts from a clean profile, writes `config` as the configuration, plugs
    // an emulated 4103 board per serial and opens the window over them, as the
    // program starts. Fatal failures stop the caller's SetUp through
    // ASSERT_NO_FATAL_FAILURE.
    void Bind(const char* config, std::initializer_list<std::u16string> serials) {
        QSettings(QStringLiteral("Veltrane Limited"), QStringLiteral("Kestrova KPM")).clear();
        bound = true;
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        std::ofstream(mainFrame.ConfigPath()) << config;
        mainFrame.SetProgramFolder(testsupport::BinDir());
        auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
        for (const auto& serial : serials) {
            boards.push_back(backend->Plug(devicetest::MakeBoard(serial, 0x03EA, boardemu::BoardProduct::P4103)));
        }
        mainFrame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
        window = std::make_unique<app::CMainWindow>(mainFrame, prompts, testsupport::BinDir());
        mainFrame.OpenControllers();
    }

    platform::UiThread ui;
    app::UiDispatcher dispatcher {ui};
    FakePrompts prompts;
    frame::CMainFrame mainFrame {ui, prompts, nullptr};
    std::unique_ptr<app::CMainWindow> window;
    std::vector<std::shared_ptr<boardemu::BoardEmulator>> boards;  // as plugged by Bind

private:
    bool bound = false;  // Bind wrote the data folder, so closing cleans it up
};

class BoundWindowTest : public WindowTest {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Bind(kBoundConfig, {u"0A1B2C3D", u"5E6F7A8B"}));
        first = boards[0];
        second = boards[1];
    }

    tracker::TreeHandle Node(const std::string& key) { return mainFrame.Tree().FindByKey(key); }
    tracker::TreeHandle ModuleNode(const std::string& serial) {
        for (const auto& item : mainFrame.Items().Items()) {
            if (item->enumTreeItemType == tracker::kItemModule && item->szModuleSerialNumber == serial) {
                return Node(item->szConfigKey);
            }
        }
        return 0;
    }
    // The file as the last save left it.
    std::string SavedText() const {
        return testsupport::ReadFile(mainFrame.ConfigPath());
    }

    std::shared_ptr<boardemu::BoardEmulator> first;
    std::shared_ptr<boardemu::BoardEmulator> second;
};

}  // namespace apptest
