#pragma once

#include "fsuipc/FSUIPC.h"

#include <cstdint>
#include <string_view>

namespace fsuipc {

// The link as its owners hold it: opened on construction, closed on destruction.
// Whether it opened is read from LastResult afterwards.
class CKestrovaFSUIPC : public CFSUIPC {
public:
    explicit CKestrovaFSUIPC(std::uint32_t requestedSimVersion);
    virtual ~CKestrovaFSUIPC();

    // Shows a line of text in the simulator for `seconds` (negated when
    // `negate` is set). Texts longer than the display area are cut to it.
    FSUIPCResult DisplayText(std::string_view text, int seconds, bool negate);
};

// The display area at 0x3380 holds this many bytes.
constexpr std::uint32_t kDisplayTextSize = 128;

}  // namespace fsuipc
