#pragma once

#include "frame/MainFrame.h"

#include "board-emulator/BoardEmulator.h"
#include "common/UserPrompts.h"
#include "platform/UiThread.h"

#include "TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace benchsupport {

// A frame in folders of its own over emulated boards of product 4103, with
// the configuration file given and both simulator links off. The boards are
// plugged in but not opened: the benchmark decides when to open them.
class BenchFrame {
public:
    BenchFrame(const std::vector<std::string>& serials, const std::string& configuration);
    ~BenchFrame();
    BenchFrame(const BenchFrame&) = delete;
    BenchFrame& operator=(const BenchFrame&) = delete;

    frame::CMainFrame& Frame() { return mFrame; }
    // The board of serials[index], for scripting switches.
    boardemu::BoardEmulator& Board(std::size_t index) { return *mBoards.at(index); }

private:
    class YesPrompts : public common::IUserPrompts {
    public:
        Answer MessageBox(const std::string&, Icon, Buttons) override { return Answer::Yes; }
    };

    testsupport::IsolatedFolders mFolders;
    platform::UiThread mUi;
    YesPrompts mPrompts;
    frame::CMainFrame mFrame;
    std::vector<std::shared_ptr<boardemu::BoardEmulator>> mBoards;
};

}  // namespace benchsupport
