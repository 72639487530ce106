#include "KeystrokeHelp.h"

#include "fsuipc/KeyTable.h"

namespace channels {

std::vector<KeystrokeHelpEntry> KeystrokeHelpList() {
    std::vector<KeystrokeHelpEntry> list;
    for (const auto& [name, key] : fsuipc::BuildKeyTable()) list.push_back({name, key.description});
    return list;
}

}  // namespace channels
