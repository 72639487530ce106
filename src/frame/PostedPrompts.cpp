/*
 * Routes message boxes: the GUI thread asks the real prompts directly; other threads post plain
 * messages there and get Ok at once, while questions are logged and refused.
 */
#include "PostedPrompts.h"

#include "common/Log.h"
#include "platform/UiThread.h"

namespace frame {

CPostedPrompts::CPostedPrompts(platform::UiThread& ui, common::IUserPrompts& prompts, common::CLog& log)
    : mUi(ui), mPrompts(prompts), mLog(log), mAlive(std::make_shared<bool>(true)) {}

CPostedPrompts::~CPostedPrompts() = default;

CPostedPrompts::Answer CPostedPrompts::MessageBox(const std::string& text, Icon icon, Buttons buttons) {
    if (mUi.IsUiThread()) return mPrompts.MessageBox(text, icon, buttons);
    if (buttons != Buttons::Ok) {
        mLog.Write(3, "prompts", "Question asked away from the GUI thread, answered no: %s\n", text.c_str());
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
    // A weak pointer lets a message still queued after this object is gone be dropped.
    std::weak_ptr<bool> alive = mAlive;
    mUi.Post([this, alive, text, icon] {
        if (alive.lock()) mPrompts.MessageBox(text, icon, Buttons::Ok);
    });
    return Answer::Ok;
}

}  // namespace frame
