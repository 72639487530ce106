#include "channels/EventCatalog.h"

#include "channels/EventCatalogData.h"

namespace channels {

namespace {

// Each category's builder: its rows into a fresh map.
SimEventMap BuildFromRows(const EventCatalogCategory& category) {
    SimEventMap events;
    for (const EventCatalogRow& row : category.rows) {
        events.insert_or_assign(row.name, SimEvent {row.id, row.name, row.description});
    }
    return events;
}

}  // namespace

std::vector<std::string> EventCatalog::CategoryNames() {
    std::vector<std::string> names;
    for (const auto& category : kEventCatalogCategories) names.emplace_back(category.name);
    return names;
}

SimEventMap EventCatalog::BuildCategory(const std::string& category) {
    if (category == kAllCategories) {
        SimEventMap all;
        for (const auto& each : kEventCatalogCategories) {
            for (auto& [name, event] : BuildFromRows(each)) all.insert_or_assign(name, std::move(event));
        }
        return all;
    }
    for (const auto& each : kEventCatalogCategories) {
        if (category == each.name) return BuildFromRows(each);
    }
    return {};
}

SimEvent EventCatalog::FindById(std::uint32_t id) {
    for (auto& [name, event] : BuildCategory(kAllCategories)) {
        if (event.id == id) return std::move(event);
    }
    return SimEvent {kUnknownId, "", "Unknown Event"};
}

std::optional<SimEvent> EventCatalog::FindByName(const std::string& name) {
    SimEventMap all = BuildCategory(kAllCategories);
    auto it = all.find(name);
    if (it == all.end()) return std::nullopt;
    return std::move(it->second);
}

}  // namespace channels
