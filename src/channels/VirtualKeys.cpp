/*
 * Forwards both key-script lookups unchanged to the fsuipc key-code functions, so scripts and
 * keyboard records share one table.
 */
#include "VirtualKeys.h"

#include "fsuipc/KeyCodes.h"

namespace channels {

std::uint16_t VkKeyScan(char character) { return fsuipc::VirtualKeyFromChar(character); }

std::uint8_t MapVirtualKeyToScanCode(std::uint8_t virtualKey) { return fsuipc::ScanCodeFromVirtualKey(virtualKey); }

}  // namespace channels
