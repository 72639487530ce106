#pragma once

#include "StatusHistory.h"
#include "StatusView.h"

#include "common/StatusSink.h"

#include <atomic>
#include <cstdarg>
#include <string>

namespace platform {
class UiThread;
}

namespace frame {

// Carries status texts from any thread to the GUI thread, where the view
// shows them and the history keeps them.
class CStatusLine : public common::IStatusSink {
public:
    static constexpr std::size_t kMaxTextChars = 253;

    CStatusLine(platform::UiThread& ui, IStatusView* view);

    // Texts posted from now on are dropped (the window is closing).
    void BeginClosing() { mClosing = true; }
    bool Closing() const { return mClosing; }

    bool PostStatusText(int kind, const std::string& text) override;
    bool PostStatusId(int stringId, int kind) override;
    bool PostStatusFormat(int kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool PostStatusFormatV(int kind, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    // GUI thread only.
    const CStatusHistory& History() const { return mHistory; }
    void SetView(IStatusView* view) { mView = view; }

private:
    void Deliver(const std::string& text, int kind, bool restartTimer, bool addToHistory);

    platform::UiThread& mUi;
    IStatusView* mView;  // not owned; GUI thread only
    CStatusHistory mHistory;  // GUI thread only
    std::atomic<bool> mClosing {false};
};

}  // namespace frame
