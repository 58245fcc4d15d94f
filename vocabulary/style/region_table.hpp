// The region table: codes, display names, bounds and map projection
// parameters of the regions an evaluation can run in.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace plixa::style {

struct ProjectionParams {
    double central_longitude;
    std::optional<double> central_latitude;                   // absent on global rows
    std::optional<std::array<double, 2>> standard_parallels;  // absent on global rows
};

struct Region {
    const char* code;
    const char* name;
    std::array<double, 4> bounds;  // lat_min, lat_max, lon_min, lon_max (-180..180)
    std::optional<ProjectionParams> projection;
};

// All rows, in table order.
const std::vector<Region>& region_table();

// Exact (case-sensitive) code lookup; null when absent.
const Region* find_region(const std::string& code);

// Display name of a code (looked up upper-cased); the code itself when absent.
std::string readable_region_name(const std::string& code);

// Bounds of a code (looked up upper-cased). Global codes and unknown codes
// give the global box -90, 90, -180, 180. With `to_0_360` negative longitude
// bounds move up by 360; rows spanning the full circle become 0..360.
std::array<double, 4> region_bounds(const std::string& code, bool to_0_360);

// Network key named anywhere in a path ("ebas", "airbase", ...), else "unknown".
std::string observation_type(const std::string& path);

}  // namespace plixa::style
