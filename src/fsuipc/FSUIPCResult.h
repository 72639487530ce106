#pragma once

#include <cstdint>

namespace fsuipc {

// Result of every link operation; the numbers are part of the protocol's history
// and are shown to the user through their texts.
enum FSUIPCResult : std::uint32_t {
    FSUIPC_ERR_OK = 0,
    FSUIPC_ERR_OPEN = 1,
    FSUIPC_ERR_NOFS = 2,
    FSUIPC_ERR_REGMSG = 3,
    FSUIPC_ERR_ATOM = 4,
    FSUIPC_ERR_MAP = 5,
    FSUIPC_ERR_VIEW = 6,
    FSUIPC_ERR_VERSION = 7,
    FSUIPC_ERR_WRONGFS = 8,
    FSUIPC_ERR_NOTOPEN = 9,
    FSUIPC_ERR_NODATA = 10,
    FSUIPC_ERR_TIMEOUT = 11,
    FSUIPC_ERR_SENDMSG = 12,
    FSUIPC_ERR_DATA = 13,
    FSUIPC_ERR_RUNNING = 14,
    FSUIPC_ERR_SIZE = 15,
};

// The fixed text of a result; 16 and above give "Unknown error".
const char* ResultText(std::uint32_t result);

}  // namespace fsuipc
