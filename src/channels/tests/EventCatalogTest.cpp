/*
 * Checks the built-in catalogue of simulator events. BuildCategory returns a name-keyed
 * SimEventMap for one category or for kAllCategories, and CategoryNames lists the categories in
 * their order. FindById and FindByName look up single rows. The kCategories table gives each
 * category's row count and its lowest and highest rows, and the tests derive consecutive id ranges
 * from it, skipping the reserved block 388 to 392. They also check that merging all categories
 * keeps the later of two rows sharing a name, and that ids without a row resolve to a kUnknownId
 * entry.
 */
#include "channels/EventCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>

namespace channels {

// gtest uses this to print SimEvent values in failure messages; it must sit in namespace channels
// so argument-dependent lookup finds it.
void PrintTo(const SimEvent& event, std::ostream* out) {
    *out << event.id << " " << event.name << " \"" << event.description << "\"";
}

}  // namespace channels

namespace {

using channels::EventCatalog;
using channels::SimEvent;
using channels::SimEventMap;

// One expected category: its name, how many rows BuildCategory must return, and its rows with the
// lowest and highest ids.
struct CategoryCase {
    const char* category;
    std::size_t rows;
    SimEvent first;  // lowest id
    SimEvent last;   // highest id
};

// The published list we build from is short of one miscellaneous row that
// could not be identified; its category keeps its first identifier and leaves
// 965 unused.
const CategoryCase kCategories[] = {
    {"Aircraft Engine", 238, {137, "THROTTLE_FULL", "Set throttles max"},
     {374, "ENGINE", "Sets engines for 1,2,3,4 selection (to be followed by SELECT_n)"}},
    {"Aircraft Flight Controls", 40, {375, "SPOILERS_TOGGLE", ""}, {419, "AXIS_FLAPS_SET", ""}},
    {"Aircraft Autopilot", 89, {420, "AP_MASTER", ""}, {508, "AP_NAV1_HOLD", ""}},
    {"Aircraft Fuel System", 35, {509, "FUEL_SELECTOR_OFF", ""}, {543, "CROSS_FEED_OFF", ""}},
    {"Aircraft Avionics", 148, {544, "XPNDR", ""}, {691, "GPS_PAGE_KNOB_DEC", ""}},
    {"Aircraft Instruments", 32, {692, "EGT", ""}, {723, "GYRO_DRIFT_SET", ""}},
    {"Aircraft Lights", 25, {724, "STROBES_TOGGLE", ""}, {748, "TOGGLE_CABIN_LIGHTS", ""}},
    {"Aircraft Failures", 12, {749, "TOGGLE_VACUUM_FAILURE", ""}, {760, "TOGGLE_ENGINE4_FAILURE", ""}},
    {"Aircraft Miscellaneous Systems", 43, {761, "SMOKE_TOGGLE", ""}, {803, "ADD_FUEL_QUANTITY", ""}},
    {"Helicopter", 8, {804, "ROTOR_BRAKE", ""}, {811, "ROTOR_LATERAL_TRIM_SET", ""}},
    {"Aircraft Slew System", 34, {812, "SLEW_TOGGLE", ""}, {845, "AXIS_SLEW_PITCH_SET", ""}},
    {"View System", 57, {846, "VIEW_MODE", ""}, {902, "NEW_MAP", ""}},
    {"Miscellaneous", 62, {903, "DEMO_STOP", ""}, {964, "ZULU_YEAR_SET", ""}},
    {"ATC", 11, {966, "ATC", ""}, {976, "ATC_MENU_0", ""}},
    {"Multiplayer", 5, {977, "MP_TRANSFER_CONTROL", ""}, {981, "MP_ACTIVATE_CHAT", ""}},
};

// An empty expected description means "not checked", which lets the table give only the id and
// name for most rows.
void ExpectSameEvent(const SimEvent& actual, const SimEvent& expected) {
    EXPECT_EQ(actual.id, expected.id) << expected.name;
    EXPECT_EQ(actual.name, expected.name);
    if (!expected.description.empty()) {
        EXPECT_EQ(actual.description, expected.description);
    }
}

TEST(EventCatalogTest, EachCategoryHoldsItsRowsWithConsecutiveIdentifiers) {
    std::vector<std::string> names;
    for (const auto& each : kCategories) {
        names.emplace_back(each.category);
        const SimEventMap events = EventCatalog::BuildCategory(each.category);
        ASSERT_EQ(events.size(), each.rows) << each.category;
        std::vector<std::uint32_t> ids;
        for (const auto& [name, event] : events) {
            EXPECT_EQ(name, event.name);
            EXPECT_FALSE(event.description.empty()) << name;
            ids.push_back(event.id);
        }
        std::sort(ids.begin(), ids.end());
        // Ids 388 to 392 hold no rows, so a category spanning them has five more ids than rows.
        // Aircraft Flight Controls runs 375 to 419, a span of 45, which is 40 rows plus 5.
        const bool skipsReserved = each.first.id < 388 && each.last.id > 392;
        EXPECT_EQ(ids.back() - ids.front() + 1, each.rows + (skipsReserved ? 5 : 0)) << each.category;
        // The ids come from this same map, so the search always finds a row.
        const auto byId = [&](std::uint32_t id) {
            return std::find_if(events.begin(), events.end(), [id](const auto& entry) { return entry.second.id == id; })
                ->second;
        };
        ExpectSameEvent(byId(ids.front()), each.first);
        ExpectSameEvent(byId(ids.back()), each.last);
    }
    // The category list must match the table's order exactly, not only its contents.
    EXPECT_EQ(EventCatalog::CategoryNames(), names);
}

TEST(EventCatalogTest, AllCategoriesMergeWithTheLaterUnsupportedRowWinning) {
    const SimEventMap all = EventCatalog::BuildCategory(EventCatalog::kAllCategories);
    std::size_t rows = 0;
    for (const auto& each : kCategories) rows += each.rows;
    // Two rows share the name "Unsupported"; only the avionics one remains.
    EXPECT_EQ(all.size(), rows - 1);
    // at() throws if the name is absent, which also fails the test.
    ExpectSameEvent(all.at("Unsupported"), {646, "Unsupported", "Sets marker beacon sound (1, 0)"});
    ExpectSameEvent(EventCatalog::BuildCategory("Aircraft Autopilot").at("Unsupported"),
                    {491, "Unsupported", "Sets airspeed reference to current airspeed"});

    std::set<std::uint32_t> ids;
    for (const auto& [name, event] : all) {
        EXPECT_TRUE(ids.insert(event.id).second) << "id " << event.id << " used twice";
        // Together with 202 and 203 this bounds every merged id to 137 to 981 outside the reserved
        // block.
        EXPECT_GE(event.id, 137u);
        EXPECT_LE(event.id, 981u);
        EXPECT_FALSE(event.id >= 388 && event.id <= 392) << name;
    }
}

TEST(EventCatalogTest, FindsTheWellKnownRowsById) {
    const SimEvent rows[] = {
        {145, "THROTTLE_SET", "Set throttles exactly (0- 16383)"},
        {146, "AXIS_THROTTLE_SET", "Set throttles (0- 16383)"},
        {447, "HEADING_BUG_SET", "Set heading hold reference bug (degrees)"},
        {576, "COM_RADIO_SET", "Sets COM frequency (BCD Hz)"},
        {580, "XPNDR_SET", "Sets transponder code (BCD)"},
        {701, "KOHLSMAN_SET", "Sets altimeter setting (Millibars * 16)"},
        {725, "ALL_LIGHTS_TOGGLE", "Toggle all lights"},
        {762, "GEAR_TOGGLE", "Toggle gear handle"},
        {803, "ADD_FUEL_QUANTITY",
         "Adds fuel to the aircraft, 25% of capacity by default. 0 - 65535 (max fuel) can be passed."},
        {912, "PAUSE_TOGGLE", "Toggles pause on/off"},
        // A documented row without an event name, between the per-engine magneto rows.
        {313, "MAGNETO4_INCR", "Increase engine 4 magneto switch position"},
        {314, "Not supported", "Set engine magneto switches"},
        {315, "MAGNETO1_SET", "Set engine 1 magneto switch"},
    };
    for (const auto& row : rows) {
        // FindById returns a SimEvent and FindByName an optional, and both must equal the row
        // exactly, description included.
        EXPECT_EQ(EventCatalog::FindById(row.id), row);
        EXPECT_EQ(EventCatalog::FindByName(row.name), row);
    }
}

TEST(EventCatalogTest, IdentifiersWithoutAnEventAreUnknown) {
    // The unknown entry has kUnknownId, an empty name and the text "Unknown Event".
    const SimEvent unknown {EventCatalog::kUnknownId, "", "Unknown Event"};
    // 491 lost its name to the avionics "Unsupported" row in the merged catalogue.
    for (std::uint32_t id : {0u, 136u, 388u, 392u, 491u, 965u, 982u, 0xFFFFFFFFu}) {
        EXPECT_EQ(EventCatalog::FindById(id), unknown) << id;
    }
}

TEST(EventCatalogTest, UnknownNamesFindNothing) {
    // Category and event names are matched case-sensitively, and an empty name matches nothing.
    EXPECT_TRUE(EventCatalog::BuildCategory("Aircraft engine").empty());
    EXPECT_TRUE(EventCatalog::BuildCategory("").empty());
    EXPECT_FALSE(EventCatalog::FindByName("throttle_full").has_value());
    EXPECT_FALSE(EventCatalog::FindByName("").has_value());
}

}  // namespace
