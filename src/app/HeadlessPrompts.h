#pragma once

#include "common/UserPrompts.h"

#include <iosfwd>

namespace app {

// Answers the core's questions without a window: messages go to standard
// output, and questions get the answer that never loses data.
class HeadlessPrompts : public common::IUserPrompts {
public:
    explicit HeadlessPrompts(std::ostream& out) : mOut(out) {}
    Answer MessageBox(const std::string& text, Icon icon, Buttons buttons) override;

private:
    std::ostream& mOut;
};

}  // namespace app
