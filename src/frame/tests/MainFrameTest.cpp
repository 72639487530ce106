#include "frame/MainFrame.h"

#include "common/UserPrompts.h"
#include "platform/UiThread.h"
#include "tracker/ConfigFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class NoPrompts : public common::IUserPrompts {
public:
    Answer MessageBox(const std::string& text, Icon, Buttons) override {
        messages.push_back(text);
        return Answer::Yes;
    }
    std::vector<std::string> messages;
};

TEST(MainFrame, AConfigurationBesideTheProgramMovesIntoTheDataFolder) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "bin");
    std::filesystem::create_directory(dir / "data");
    std::ofstream(dir / "bin" / "kestrova.xml") << "<veltranelimited/>";
    frame::AdoptConfigurationBesideProgram(dir / "bin" / "kestrova", dir / "data" / "Kestrova.xml");
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "Kestrova.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bin" / "kestrova.xml"));

    // An existing configuration is never replaced.
    std::ofstream(dir / "bin" / "kestrova.xml") << "<other/>";
    frame::AdoptConfigurationBesideProgram(dir / "bin" / "kestrova", dir / "data" / "Kestrova.xml");
    EXPECT_TRUE(std::filesystem::exists(dir / "bin" / "kestrova.xml"));
}

TEST(MainFrame, SaveWritesModifiedPortsAndClearsTheirMark) {
    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    NoPrompts prompts;
    frame::CMainFrame mainFrame(ui, prompts, nullptr);
    ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
    EXPECT_EQ(mainFrame.Variables().GetVariable("System - LED Test"), 0);

    tracker::TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = 4;
    port.szModuleSerialNumber = "0A1B2C3D";
    port.szConfigKey = "0A1B2C3D02000100";
    port.strItemDisplayName = "Gear green";
    port.bModified = true;
    mainFrame.Items().Put(port.szConfigKey, port);
    EXPECT_TRUE(mainFrame.HasUnsavedChanges());

    ASSERT_TRUE(mainFrame.SaveConfiguration());
    EXPECT_FALSE(mainFrame.HasUnsavedChanges());
    auto config = tracker::CConfigFile::Load(mainFrame.ConfigPath());
    EXPECT_EQ(config.Port("0A1B2C3D", "0A1B2C3D02000100")->displayName, "Gear green");
    EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace
