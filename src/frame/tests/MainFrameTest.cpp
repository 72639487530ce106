/*
 * Exercises the frame's configuration handling on fresh data folders: adopting a file left beside
 * the program, saving modified ports, a failed save, a port type the file cannot store, removing
 * leftover temporary files at start, and sharing one keystroke back-end between threads. Each test
 * builds its own UiThread, recording prompts and CMainFrame, and calls Initialise with the data
 * folder before anything else. A port is injected through Items().Put with bModified set, which is
 * what HasUnsavedChanges and SaveConfiguration act on.
 */
#include "frame/MainFrame.h"

#include "common/UserPrompts.h"
#include "platform/UiThread.h"
#include "tracker/ConfigFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

class NoPrompts : public common::IUserPrompts {
public:
    // Records every message text and answers Yes, so tests can count what the frame showed.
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
    // The file named after the program with .xml added, sitting beside it, is moved rather than
    // copied to the data folder path.
    frame::AdoptConfigurationBesideProgram(dir / "bin" / "kestrova", dir / "data" / "Kestrova.xml");
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "Kestrova.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bin" / "kestrova.xml"));

    // An existing configuration is never replaced.
    std::ofstream(dir / "bin" / "kestrova.xml") << "<other/>";
    frame::AdoptConfigurationBesideProgram(dir / "bin" / "kestrova", dir / "data" / "Kestrova.xml");
    // The second call finds the target present and leaves the file beside the program untouched.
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
    port.szConfigKey = "0A9821B0D82C2519";
    port.strItemDisplayName = "Gear green";
    port.bModified = true;
    mainFrame.Items().Put(port.szConfigKey, port);
    // A port with bModified set in the item map is what makes the frame report unsaved changes.
    EXPECT_TRUE(mainFrame.HasUnsavedChanges());

    ASSERT_TRUE(mainFrame.SaveConfiguration());
    EXPECT_FALSE(mainFrame.HasUnsavedChanges());
    auto config = tracker::CConfigFile::Load(mainFrame.ConfigPath());
    EXPECT_EQ(config.Port("0A1B2C3D", "0A9821B0D82C2519")->displayName, "Gear green");
    // A successful save shows no message.
    EXPECT_TRUE(prompts.messages.empty());
}

TEST(MainFrame, BoardsAskingForTheKeystrokeBackEndTogetherShareOne) {
    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    NoPrompts prompts;
    frame::CMainFrame mainFrame(ui, prompts, nullptr);
    ASSERT_TRUE(mainFrame.Initialise(folders.Data()));

    // Every board's switch thread firing its first keystroke action at once.
    constexpr int kBoards = 16;
    // Each thread counts itself in and spins until all 16 have, so their first KeystrokeBackend
    // calls overlap as closely as possible.
    std::atomic<int> ready {0};
    std::vector<channels::IKeystrokeBackend*> seen(kBoards, nullptr);
    std::vector<std::thread> boards;
    for (int i = 0; i < kBoards; ++i) {
        boards.emplace_back([&, i] {
            ++ready;
            while (ready < kBoards) std::this_thread::yield();
            seen[i] = &mainFrame.KeystrokeBackend();
        });
    }
    for (auto& board : boards) board.join();
    // Every thread, and the later call from the test, must get the same back-end object.
    for (auto* backend : seen) EXPECT_EQ(backend, seen.front());
    EXPECT_EQ(&mainFrame.KeystrokeBackend(), seen.front());
}

TEST(MainFrame, AFailedSaveShowsTheWritesOwnResultAndKeepsTheMark) {
    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    NoPrompts prompts;
    frame::CMainFrame mainFrame(ui, prompts, nullptr);
    const auto data = folders.Data() / "gone";
    std::filesystem::create_directory(data);
    ASSERT_TRUE(mainFrame.Initialise(data));
    // The data folder vanishes after Initialise, so the save's write fails with ENOENT (-2), and
    // that code appears in the one message shown.
    std::filesystem::remove_all(data);

    tracker::TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = 4;
    port.szModuleSerialNumber = "0A1B2C3D";
    port.szConfigKey = "0A9821B0D82C2519";
    port.bModified = true;
    mainFrame.Items().Put(port.szConfigKey, port);

    EXPECT_FALSE(mainFrame.SaveConfiguration());
    ASSERT_EQ(prompts.messages.size(), 1u);
    // No folder to write into: the write stopped at ENOENT.
    EXPECT_NE(prompts.messages[0].find("Error -2: "), std::string::npos) << prompts.messages[0];
    EXPECT_TRUE(mainFrame.HasUnsavedChanges());
}

// A port the file cannot store stays changed in the map, so it is not taken for saved.
TEST(MainFrame, APortTheFileCannotStoreStaysUnsaved) {
    testsupport::IsolatedFolders folders;
    platform::UiThread ui;
    NoPrompts prompts;
    frame::CMainFrame mainFrame(ui, prompts, nullptr);
    ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
    tracker::TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    // Type 12 cannot be stored in the file: the save still succeeds, shows one message, and leaves
    // the port marked.
    port.nType = 12;
    port.szModuleSerialNumber = "0A1B2C3D";
    port.szConfigKey = "0A1B2C3D04000100";
    port.bModified = true;
    mainFrame.Items().Put(port.szConfigKey, port);
    ASSERT_TRUE(mainFrame.SaveConfiguration());
    EXPECT_TRUE(mainFrame.HasUnsavedChanges());
    EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST(MainFrame, StartingRemovesTemporaryFilesOfAKilledSave) {
    testsupport::IsolatedFolders folders;
    // A dot-prefixed .tmp- file beside the configuration stands for a save cut short; Initialise
    // deletes it and keeps Kestrova.xml.
    std::ofstream(folders.Data() / ".Kestrova.xml.tmp-Ab12Cd") << "<veltranelimited><kest";
    std::ofstream(folders.Data() / "Kestrova.xml") << "<veltranelimited/>";
    platform::UiThread ui;
    NoPrompts prompts;
    frame::CMainFrame mainFrame(ui, prompts, nullptr);
    ASSERT_TRUE(mainFrame.Initialise(folders.Data()));
    EXPECT_FALSE(std::filesystem::exists(folders.Data() / ".Kestrova.xml.tmp-Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(folders.Data() / "Kestrova.xml"));
}

}  // namespace
