#pragma once

#include <functional>
#include <optional>
#include <string>

namespace common {
class CLog;
class CSettings;
class IStatusSink;
}  // namespace common

namespace device {
class CKestrovaController;
}

namespace tracker {
class CItemMap;
class CVariableStore;
}  // namespace tracker

namespace output {

// What the output worker needs of the main frame. The frame implements it;
// tests use a small fake. Called from the worker's threads.
class IOutputWorkerHost {
public:
    virtual ~IOutputWorkerHost() = default;

    virtual common::CSettings& Settings() = 0;
    virtual common::CLog& Log() = 0;
    virtual common::IStatusSink& Status() = 0;
    virtual tracker::CItemMap& Items() = 0;
    virtual tracker::CVariableStore& Variables() = 0;
    // The controller of the module with this serial number: nothing while no
    // tracker runs the module (it is not ready), null when the tracker has
    // no controller.
    virtual std::optional<device::CKestrovaController*> ModuleController(const std::string& serial) = 0;
    // Runs `use` with that controller, which cannot go away until `use`
    // returns (a board may be pulled while the worker runs); false, and
    // `use` not run, while no tracker runs the module. This default suits
    // hosts whose controllers outlive the worker.
    virtual bool WithModuleController(const std::string& serial,
                                      const std::function<void(device::CKestrovaController*)>& use) {
        const auto controller = ModuleController(serial);
        if (!controller) return false;
        use(*controller);
        return true;
    }
};

}  // namespace output
