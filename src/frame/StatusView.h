#pragma once

#include <string>

namespace frame {

// The GUI side of the status line (the desktop window, or standard output
// when headless). Called on the GUI thread only.
class IStatusView {
public:
    virtual ~IStatusView() = default;
    // Shows `text` of `kind`. `restartTimer`: the line goes back to "Ready" 10
    // seconds from now; `addToHistory`: the text joins the message history.
    virtual void ShowStatus(const std::string& text, int kind, bool restartTimer, bool addToHistory) = 0;
};

}  // namespace frame
