#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace channels {

// One simulator event of the catalogue.
struct SimEvent {
    std::uint32_t id = 0;     // the client event identifier
    std::string name;         // the simulator's event name, such as "THROTTLE_FULL"
    std::string description;  // such as "Set throttles max"

    bool operator==(const SimEvent&) const = default;
};

// A catalogue: event name -> event, in plain byte order of the names.
using SimEventMap = std::map<std::string, SimEvent>;

// The fixed catalogue of simulator events in 15 categories. Catalogues are
// built anew for every use and belong to the caller.
class EventCatalog {
public:
    static constexpr const char* kAllCategories = "*** All ***";
    static constexpr std::uint32_t kUnknownId = 0xFFFFFFFF;

    // The 15 category names in catalogue order ("*** All ***" not included).
    static std::vector<std::string> CategoryNames();

    // The events of one category; for "*** All ***" every category merged in
    // order, a later name replacing an earlier equal one. Empty for a name
    // that is no category.
    static SimEventMap BuildCategory(const std::string& category);

    // The first event in name order with that id; id 0xFFFFFFFF, no name and
    // the description "Unknown Event" when none has it.
    static SimEvent FindById(std::uint32_t id);

    // The event of that name across all categories.
    static std::optional<SimEvent> FindByName(const std::string& name);
};

}  // namespace channels
