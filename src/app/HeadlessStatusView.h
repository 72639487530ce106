#pragma once

#include "frame/StatusView.h"

#include <iosfwd>

namespace app {

// Status lines of the headless program: "[kind] text" on standard output.
class HeadlessStatusView : public frame::IStatusView {
public:
    explicit HeadlessStatusView(std::ostream& out) : mOut(out) {}
    void ShowStatus(const std::string& text, int kind, bool restartTimer, bool addToHistory) override;

private:
    std::ostream& mOut;
};

}  // namespace app
