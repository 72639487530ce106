/*
 * Turns a link result number into the fixed text shown to the user. The texts are indexed by the
 * FSUIPCResult value, so their order has to follow the enum exactly.
 */
#include "FSUIPCResult.h"

#include <array>

namespace fsuipc {

const char* ResultText(std::uint32_t result) {
    // Sixteen entries, one for each result from 0 to 15 in enum order. An entry added out of place
    // would shift every text after it.
    static constexpr std::array<const char*, 16> kTexts = {
        "Okay",
        "Attempt to Open when already Open",
        "Cannot link to FSUIPC or WideClient",
        "Failed to Register common message with Windows",
        "Failed to create Atom for mapping filename",
        "Failed to create a file mapping object",
        "Failed to open a view to the file map",
        "Incorrect version of FSUIPC, or not FSUIPC",
        "Flight Simulator is not version requested",
        "Call cannot execute: Link not Open",
        "Call cannot execute: No requests accumulated",
        "IPC timed out all retries",
        "IPC sendmessage failed all retries",
        "IPC request contains bad data",
        "Maybe running on WideClient, but FS not running on Server, or wrong FSUIPC",
        "Read or Write request cannot be added, memory for Process is full",
    };
    return result < kTexts.size() ? kTexts[result] : "Unknown error";
}

}  // namespace fsuipc
