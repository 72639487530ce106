/*
 * Prints each status line as "[kind] text" after dropping trailing line breaks. The timer and
 * history flags are ignored.
 */
#include "HeadlessStatusView.h"

#include <ostream>

namespace app {

void HeadlessStatusView::ShowStatus(const std::string& text, int kind, bool, bool) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    mOut << "[" << kind << "] " << line << std::endl;
}

}  // namespace app
