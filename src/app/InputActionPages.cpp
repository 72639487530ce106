/*
 * Lists the input action types the window offers and creates their editing pages. A page the
 * caller has already placed in the map for a type is left untouched.
 */
#include "InputActionPages.h"

#include "PageActionInputAST.h"
#include "PageActionInputKeystroke.h"
#include "PageActionInputSA.h"
#include "PageActionInputSimConnect.h"
#include "PageActionInputpmSystems.h"

#include "tracker/ActionRecord.h"

namespace app {

// The list is built once, on the first call, and the same vector is returned every time after
// that; its order is the order of the menu.
const std::vector<std::int32_t>& InputActionTypes() {
    static const std::vector<std::int32_t> kTypes = {
        tracker::kActionKeys,
        tracker::kActionKeysToWindowSwitch,
        tracker::kActionKeysToWindowNoWait,
        tracker::kActionKeysToWindowWait,
        tracker::kActionKeysToWindowMagenta,
        tracker::kActionKeysViaFsuipc,
        tracker::kActionFsuipcInput,
        tracker::kActionVariableInput,
        tracker::kActionPmSystemsInput,
        tracker::kActionAstInput,
        tracker::kActionSimConnectInput,
        tracker::kActionSimAvionicsFsuipcInput,
    };
    return kTypes;
}

void AddInputActionPages(std::map<std::int32_t, CActionPage*>& pages, const InputPageServices& services) {
    auto add = [&pages](std::int32_t type, auto make) {
        // An existing entry wins, so pages the main window made for itself beforehand are kept and
        // no second page is created for those types.
        if (pages.count(type) == 0) pages[type] = make();
    };
    // Every type from kActionKeys to kActionKeysViaFsuipc, both ends included, gets its own
    // keystroke page instance; the loop relies on those constants being consecutive.
    for (std::int32_t type = tracker::kActionKeys; type <= tracker::kActionKeysViaFsuipc; ++type)
        add(type, [&] { return new CPageActionInputKeystroke(services.keystrokeBackend); });
    add(tracker::kActionPmSystemsInput, [] { return new CPageActionInputpmSystems(); });
    add(tracker::kActionAstInput, [] { return new CPageActionInputAST(); });
    add(tracker::kActionSimAvionicsFsuipcInput, [] { return new CPageActionInputSA(); });
    add(tracker::kActionSimConnectInput, [&] { return new CPageActionInputSimConnect(services.prompts); });
}

}  // namespace app
