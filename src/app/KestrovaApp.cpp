/*
 * Claims the single running instance by creating a named mutex and keeping it for the life of this
 * object.
 */
#include "KestrovaApp.h"

#include "platform/NamedMutex.h"

namespace app {

CKestrovaApp::CKestrovaApp() = default;
CKestrovaApp::~CKestrovaApp() = default;

CKestrovaApp::Claim CKestrovaApp::ClaimInstance() {
    bool existed = false;
    auto instance = platform::NamedMutex::Create(kInstanceMutex, true, &existed);
    // The existed flag is checked before the result, so a mutex that already existed means another
    // instance even when Create returned an object.
    if (existed) return Claim::Another;
    if (!instance) return Claim::Failed;
    mInstance = std::move(instance);
    return Claim::First;
}

}  // namespace app
