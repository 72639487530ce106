#pragma once

#include "common/UserPrompts.h"

#include <memory>

namespace common {
class CLog;
}
namespace platform {
class UiThread;
}

namespace frame {

// The prompts the frame's services see. On the GUI thread it asks the real
// prompts; from another thread a message is handed to the GUI thread and
// shown there, without waiting for it. Questions need the GUI thread: one
// asked elsewhere is logged and answered Cancel / No, never a silent Yes.
class CPostedPrompts : public common::IUserPrompts {
public:
    CPostedPrompts(platform::UiThread& ui, common::IUserPrompts& prompts, common::CLog& log);
    ~CPostedPrompts() override;

    Answer MessageBox(const std::string& text, Icon icon, Buttons buttons) override;

private:
    platform::UiThread& mUi;
    common::IUserPrompts& mPrompts;
    common::CLog& mLog;
    // Messages still queued for the GUI thread check it before showing.
    std::shared_ptr<bool> mAlive;
};

}  // namespace frame
