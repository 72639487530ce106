#pragma once

#include "channels/KeystrokeBackend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace common {
class IUserPrompts;
}

namespace app {

class CActionPage;

// What the input action pages need of the program.
struct InputPageServices {
    common::IUserPrompts& prompts;
    std::function<channels::IKeystrokeBackend&()> keystrokeBackend;
};

// The input action types the window adds and edits, in the order the
// "Add input action" menu lists them.
const std::vector<std::int32_t>& InputActionTypes();

// Makes the page of every input action type not in `pages` yet and adds it
// there; the caller owns them (the window's page stack does).
void AddInputActionPages(std::map<std::int32_t, CActionPage*>& pages, const InputPageServices& services);

}  // namespace app
