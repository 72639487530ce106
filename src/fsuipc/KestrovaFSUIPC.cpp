/*
 * Opens the link when it is built and closes it when it is destroyed. Simulator text is shown by
 * queuing a blank fill, the text and the duration, then sending all three in one Process.
 */
#include "KestrovaFSUIPC.h"

#include <algorithm>
#include <cstring>

namespace fsuipc {

CKestrovaFSUIPC::CKestrovaFSUIPC(std::uint32_t requested) {
    requestedSimVersion = requested;
    Open();
}

CKestrovaFSUIPC::~CKestrovaFSUIPC() { Close(); }

FSUIPCResult CKestrovaFSUIPC::DisplayText(std::string_view text, int seconds, bool negate) {
    char blank[kDisplayTextSize];
    std::memset(blank, ' ', sizeof blank);
    Write(kOffsetDisplayText, kDisplayTextSize, blank);
    // A longer text would spill over the offsets that follow the display area.
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kDisplayTextSize));
    Write(kOffsetDisplayText, length, text.data());
    // The count is cut to 16 bits and negated in that width. For example, 5 with `negate` set
    // becomes 0xFFFB.
    auto duration = static_cast<std::uint16_t>(seconds);
    if (negate) duration = static_cast<std::uint16_t>(-duration);
    return WriteAndProcess(kOffsetDisplayControl, sizeof duration, &duration);
}

}  // namespace fsuipc
