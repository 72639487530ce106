#pragma once

// The catalogue's rows as generated from data/simconnect_events.tsv; only
// EventCatalog reads them.

#include <array>
#include <cstdint>
#include <span>

namespace channels {

struct EventCatalogRow {
    std::uint32_t id;
    const char* name;
    const char* description;
};

struct EventCatalogCategory {
    const char* name;
    std::span<const EventCatalogRow> rows;
};

extern const std::array<EventCatalogCategory, 15> kEventCatalogCategories;

}  // namespace channels
