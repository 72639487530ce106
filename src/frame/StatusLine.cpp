/*
 * Moves status texts from any thread onto the UI thread through mUi.Post. There Deliver adds them
 * to the history when asked and hands them to the view if one is set. mClosing is checked before
 * posting and again inside each posted closure, so a text queued just before BeginClosing is still
 * dropped.
 */
#include "StatusLine.h"

#include "common/StatusStrings.h"
#include "platform/UiThread.h"

#include <cstdarg>
#include <cstdio>

namespace frame {

CStatusLine::CStatusLine(platform::UiThread& ui, IStatusView* view) : mUi(ui), mView(view) {}

void CStatusLine::Deliver(const std::string& text, int kind, bool restartTimer, bool addToHistory) {
    if (addToHistory) mHistory.Add(text, kind);
    if (mView) mView->ShowStatus(text, kind, restartTimer, addToHistory);
}

bool CStatusLine::PostStatusText(int kind, const std::string& text) {
    if (mClosing) return false;
    // Plain and formatted texts share the 253-character cap.
    std::string cut = text.substr(0, kMaxTextChars);
    return mUi.Post([this, cut = std::move(cut), kind] {
        if (!mClosing) Deliver(cut, kind, true, true);
    });
}

bool CStatusLine::PostStatusFormat(int kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool posted = PostStatusFormatV(kind, format, args);
    va_end(args);
    return posted;
}

bool CStatusLine::PostStatusFormatV(int kind, const char* format, va_list args) {
    if (mClosing) return false;
    char text[kMaxTextChars + 1];
    if (std::vsnprintf(text, sizeof text, format, args) < 0) return false;
    return PostStatusText(kind, text);
}

bool CStatusLine::PostStatusId(int stringId, int kind) {
    const bool ready = stringId == common::kIdReady;
    if (!mClosing) {
        mUi.Post([this, stringId, kind, ready] {
            // Only the ready string skips the timer restart and the history.
            if (!mClosing) Deliver(common::StatusString(stringId), kind, !ready, !ready);
        });
    }
    return true;
}

}  // namespace frame
