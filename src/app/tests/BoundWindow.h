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
#include <memory>
#include <sstream>
#include <string>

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

class BoundWindowTest : public ::testing::Test {
public:
    void SetUp() override {
        QSettings(QStringLiteral("Veltrane Limited"), QStringLiteral("Kestrova KPM")).clear();
        ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
        std::ofstream(mainFrame.ConfigPath()) << kBoundConfig;
        mainFrame.SetProgramFolder(testsupport::BinDir());
        auto backend = std::make_unique<devicetest::EmulatedHidBackend>();
        first = backend->Plug(devicetest::MakeBoard(u"0A1B2C3D", 0x03EA, boardemu::BoardProduct::P4103));
        second = backend->Plug(devicetest::MakeBoard(u"5E6F7A8B", 0x03EA, boardemu::BoardProduct::P4103));
        mainFrame.UseControllers(std::make_unique<device::CKestrovaControllers>(std::move(backend)));
        window = std::make_unique<app::CMainWindow>(mainFrame, prompts, testsupport::BinDir());
        mainFrame.OpenControllers();
    }
    void TearDown() override {
        window.reset();
        mainFrame.BeginClosing();
        mainFrame.CleanupData();
        ui.Close();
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
        std::ifstream in(mainFrame.ConfigPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    app::UiDispatcher dispatcher {ui};
    FakePrompts prompts;
    frame::CMainFrame mainFrame {ui, prompts, nullptr};
    std::shared_ptr<boardemu::BoardEmulator> first;
    std::shared_ptr<boardemu::BoardEmulator> second;
    std::unique_ptr<app::CMainWindow> window;
};

}  // namespace apptest
