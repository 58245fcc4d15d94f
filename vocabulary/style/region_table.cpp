/*
 * Keeps the fixed list of map regions and answers questions about them by region code: the full
 * row, a readable name or the bounding box. Lookups go through a hash index that is built on first
 * use and points into the list. The name and box functions convert the code to upper case first
 * and fall back to a default when it is unknown, while the plain lookup matches exactly and
 * returns null. A separate helper recognises the observation network from a file path.
 */
#include "region_table.hpp"

#include <unordered_map>

#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"

namespace plixa::style {
namespace {

using P = ProjectionParams;
using Pair = std::array<double, 2>;

// Only the first value is set; the other two stay empty, so code reading them has to check first.
P global_projection() { return P{0, std::nullopt, std::nullopt}; }
// Longitude comes before latitude here, the reverse of the boxes in the table, which start with
// latitude.
P projection(double lon, double lat, double p1, double p2) { return P{lon, lat, Pair{p1, p2}}; }

// Each row gives code, readable name, box as lat_min, lat_max, lon_min, lon_max, and an optional
// projection; EU covers 35 to 70 north and 10 west to 40 east. The PAC box runs from 120 to -120
// across the date line, so lon_min may exceed lon_max and a plain test for min <= lon <= max fails
// there. nullopt means the row has no projection of its own.
const std::vector<Region> kRegions = {
    {"Globe", "Global", {-90.0, 90.0, -180.0, 180.0}, global_projection()},
    {"Global", "Global", {-90.0, 90.0, -180.0, 180.0}, global_projection()},
    {"WORLD", "Global", {-90.0, 90.0, -180.0, 180.0}, global_projection()},
    {"ASIA", "Asia", {0.0, 50.0, 60.0, 150.0}, projection(120, 25, 20, 30)},
    {"AFRICA", "Africa", {-35.0, 35.0, -20.0, 55.0}, projection(20, 0, -10, 10)},
    {"EU", "Europe", {35.0, 70.0, -10.0, 40.0}, projection(12, 52, 43, 62)},
    {"NA", "North America", {15.0, 70.0, -170.0, -50.0}, projection(-95, 40, 20, 60)},
    {"SA", "South America", {-60.0, 15.0, -90.0, -30.0}, projection(-60, -22.5, -41, -4)},
    {"South_America",
     "South America",
     {-60.0, 15.0, -90.0, -30.0},
     projection(-60, -22.5, -41, -4)},
    {"OC", "Oceania", {-50.0, 10.0, 110.0, 180.0}, projection(145, -20, -30, -10)},
    {"ANT", "Antarctica", {-90.0, -60.0, -180.0, 180.0}, projection(0, -75, -80, -70)},
    {"NP", "North Pole", {85.0, 90.0, -180.0, 180.0}, std::nullopt},
    {"PAC", "Pacific Ocean", {-60.0, 60.0, 120.0, -120.0}, std::nullopt},
    {"ATLA", "Atlantic Ocean", {-60.0, 70.0, -80.0, 20.0}, std::nullopt},
    {"INDO", "Indian Ocean", {-50.0, 30.0, 20.0, 120.0}, std::nullopt},
    {"ARC", "Arctic Ocean", {66.0, 90.0, -180.0, 180.0}, std::nullopt},
    {"SOU", "Southern Ocean", {-70.0, -50.0, -180.0, 180.0}, std::nullopt},
    {"SAH", "Sahara Desert", {15.0, 30.0, -17.0, 35.0}, std::nullopt},
    {"ARA", "Arabian Desert", {20.0, 30.0, 35.0, 55.0}, std::nullopt},
    {"GOBI", "Gobi Desert", {37.0, 44.0, 95.0, 110.0}, std::nullopt},
    {"OUTBACK", "Australian Outback", {-30.0, -15.0, 120.0, 140.0}, std::nullopt},
    {"ATACAMA", "Atacama Desert", {-30.0, -20.0, -75.0, -69.0}, std::nullopt},
    {"GB", "Great Britain", {49.9, 59.0, -8.2, 2.0}, projection(-3, 54, 50, 58)},
    {"US", "United States", {24.0, 49.5, -125.0, -66.5}, projection(-95, 37, 29.5, 45.5)},
    {"CN", "China", {18.0, 53.5, 73.5, 135.0}, projection(105, 35, 25, 47)},
    {"JP", "Japan", {30.0, 46.0, 129.0, 146.0}, projection(138, 36, 33, 44)},
    {"SAU", "Saudi Arabia", {16.0, 32.0, 34.0, 56.0}, std::nullopt},
    {"IR", "Iran", {24.0, 40.0, 44.0, 64.0}, std::nullopt},
    {"EG", "Egypt", {22.0, 32.0, 25.0, 36.0}, std::nullopt},
    {"MA", "Morocco", {27.5, 36.0, -13.0, -1.0}, std::nullopt},
    {"NG", "Nigeria", {4.0, 14.0, 3.0, 15.0}, std::nullopt},
    {"KE", "Kenya", {-5.0, 5.0, 33.5, 42.0}, std::nullopt},
    {"ZA", "South Africa", {-35.0, -22.0, 16.0, 32.0}, std::nullopt},
    {"IS", "Iceland", {63.0, 67.5, -25.0, -13.0}, std::nullopt},
    {"CA-US", "California, USA", {32.0, 42.0, -124.4, -114.1}, std::nullopt},
    {"NY-US", "New York, USA", {40.5, 45.1, -79.8, -71.8}, std::nullopt},
    {"TX-US", "Texas, USA", {25.8, 36.5, -106.7, -93.5}, std::nullopt},
    {"FL-US", "Florida, USA", {24.5, 31.0, -87.6, -80.0}, std::nullopt},
    {"IL-US", "Illinois, USA", {36.9, 42.5, -91.5, -87.0}, std::nullopt},
    {"WA-US", "Washington State, USA", {45.5, 49.0, -124.8, -116.9}, std::nullopt},
    {"CO-US", "Colorado, USA", {37.0, 41.0, -109.1, -102.0}, std::nullopt},
    {"AZ-US", "Arizona, USA", {31.3, 37.0, -114.8, -109.0}, std::nullopt},
    {"MENA", "Middle East and North Africa", {10.0, 40.0, -20.0, 60.0}, std::nullopt},
    {"SSA", "Sub-Saharan Africa", {-35.0, 15.0, -20.0, 55.0}, std::nullopt},
    {"DE", "Germany", {47.0, 55.1, 5.9, 15.1}, std::nullopt},
    {"FR", "France", {41.0, 51.5, -5.5, 9.5}, std::nullopt},
    {"IT", "Italy", {36.0, 47.0, 6.5, 18.5}, std::nullopt},
    {"ES", "Spain", {36.0, 44.5, -9.5, 4.5}, std::nullopt},
    {"PL", "Poland", {49.0, 55.0, 14.0, 24.5}, std::nullopt},
    {"SE", "Sweden", {55.0, 69.0, 11.0, 25.0}, std::nullopt},
    {"FI", "Finland", {59.8, 70.1, 20.0, 32.0}, std::nullopt},
    {"NO", "Norway", {57.8, 71.2, 4.0, 31.0}, std::nullopt},
    {"NL", "Netherlands", {50.7, 53.6, 3.0, 7.3}, std::nullopt},
    {"BE", "Belgium", {49.5, 51.6, 2.5, 6.5}, std::nullopt},
    {"AT", "Austria", {46.3, 49.1, 9.5, 17.2}, std::nullopt},
    {"CH", "Switzerland", {45.8, 47.8, 5.8, 10.6}, std::nullopt},
    {"CZ", "Czech Republic", {48.5, 51.1, 12.0, 19.0}, std::nullopt},
    {"GR", "Greece", {34.8, 42.0, 19.0, 28.5}, std::nullopt},
    {"LA-US", "Los Angeles, USA", {33.7, 34.3, -118.7, -118.0}, std::nullopt},
    {"NYC-US", "New York City, USA", {40.4, 40.95, -74.3, -73.6}, std::nullopt},
    {"SHA-CN", "Shanghai, China", {30.8, 31.5, 120.9, 122.1}, std::nullopt},
    {"BEI-CN", "Beijing, China", {39.5, 40.3, 115.5, 117.5}, std::nullopt},
    {"TOK-JP", "Tokyo, Japan", {35.4, 35.8, 139.3, 139.9}, std::nullopt},
    {"FR-PAR", "Paris, France", {48.75, 49.05, 2.1, 2.45}, std::nullopt},
    {"DE-MUC", "Munich, Germany", {48.05, 48.25, 11.4, 11.7}, std::nullopt},
    {"DE-FRA", "Frankfurt, Germany", {50.0, 50.2, 8.5, 8.8}, std::nullopt},
    {"IT-ROM", "Rome, Italy", {41.8, 42.0, 12.3, 12.7}, std::nullopt},
    {"ES-MAD", "Madrid, Spain", {40.3, 40.6, -3.9, -3.5}, std::nullopt},
    {"PL-WAW", "Warsaw, Poland", {52.1, 52.4, 20.8, 21.3}, std::nullopt},
    {"NL-AMS", "Amsterdam, Netherlands", {52.2, 52.45, 4.7, 5.0}, std::nullopt},
    {"BE-BRU", "Brussels, Belgium", {50.8, 50.9, 4.3, 4.5}, std::nullopt},
    {"AT-VIE", "Vienna, Austria", {48.1, 48.3, 16.2, 16.5}, std::nullopt},
    {"CZ-PRG", "Prague, Czech Republic", {50.0, 50.2, 14.3, 14.6}, std::nullopt},
    {"GR-ATH", "Athens, Greece", {37.9, 38.1, 23.6, 23.9}, std::nullopt},
    {"CH-ZUR", "Zurich, Switzerland", {47.3, 47.5, 8.4, 8.7}, std::nullopt},
    {"BW-DE", "Baden-W\u00fcrttemberg, Germany", {47.3, 49.8, 7.5, 10.5}, std::nullopt},
    {"B-DE", "Berlin, Germany", {52.3, 52.7, 13.0, 13.8}, std::nullopt},
    {"HH-DE", "Hamburg, Germany", {53.4, 53.7, 9.7, 10.3}, std::nullopt},
    {"FR-DE", "Freiburg im Breisgau, Germany", {47.9, 48.1, 7.75, 7.9}, std::nullopt},
};

// Same order as the table boxes: latitudes first, then longitudes.
const std::array<double, 4> kGlobalBox = {-90.0, 90.0, -180.0, 180.0};

// Built once, on the first call, which C++ makes safe between threads. That call must come after
// kRegions is constructed, since the map is never filled again. It stores pointers to the rows, so
// the list must not change afterwards. emplace keeps the first row if a code is repeated.
const std::unordered_map<std::string, const Region*>& index() {
    static const auto* by_code = [] {
        auto* map = new std::unordered_map<std::string, const Region*>();
        for (const Region& region : kRegions) map->emplace(region.code, &region);
        return map;
    }();
    return *by_code;
}

// Expects text already in upper case; mixed case would give false.
bool is_global_code(const std::string& upper) {
    return upper == "GLOBE" || upper == "GLOBAL" || upper == "WORLD";
}

}  // namespace

const std::vector<Region>& region_table() { return kRegions; }

// The match is case-sensitive, so callers that accept any spelling convert first. The pointer
// leads into the static list and must not be freed.
const Region* find_region(const std::string& code) {
    auto found = index().find(code);
    return found == index().end() ? nullptr : found->second;
}

// eu gives Europe; an unknown code comes back exactly as the caller wrote it, not in upper case.
std::string readable_region_name(const std::string& code) {
    const Region* region = find_region(py_upper(code));
    return region ? region->name : code;
}

std::array<double, 4> region_bounds(const std::string& code, bool to_0_360) {
    std::string upper = py_upper(code);
    const Region* region = find_region(upper);
    // An unknown code is not an error: it yields the whole globe in -180 to 180, even when
    // to_0_360 is set.
    if (region == nullptr) return kGlobalBox;
    std::array<double, 4> bounds = region->bounds;
    // The global box also keeps -180 to 180 whatever the flag says; only regional boxes are
    // converted.
    if (is_global_code(upper) || !to_0_360) return bounds;
    // Rows spanning the whole circle (ANT, NP, ARC, SOU) become 0..360.
    return bounds_on_0_360(bounds);
}

// The search covers the whole path, folders included, and ignores case. The first name in the list
// that occurs wins, not the first in the path: /airnow/ebas_o3.nc gives ebas. A path containing
// airbase_ineris gives airbase, and one with no listed name gives unknown.
std::string observation_type(const std::string& path) {
    std::string lower = py_lower(path);
    for (const char* network : {"ebas", "airbase", "airnow", "castnet", "china_aq"})
        if (lower.find(network) != std::string::npos) return network;
    return "unknown";
}

}  // namespace plixa::style
