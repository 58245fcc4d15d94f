/*
 * Publishes the region table to Python twice over: as the dict REGION_METADATA, built once at
 * registration, and through lookup functions for names and bounds. Optional projection values
 * become missing keys, not None entries. The observation-type lookup works on path text and needs
 * no region.
 */
#include <pybind11/pybind11.h>

#include <cmath>

#include "plixa/core/text.hpp"
#include "region_table.hpp"
#include "style_bindings.hpp"

namespace plixa::style {
namespace {

// Projection parameters are integers where the value is whole (12, 52) and
// floats otherwise (-22.5, 29.5), as the table writes them.
py::object number(double value) {
    // Whole values become int: floor(12.0) is 12.0, giving 12, while floor(-22.5) is -23.0, which
    // differs, so -22.5 stays a float.
    if (std::floor(value) == value) return py::int_(static_cast<long>(value));
    return py::float_(value);
}

// Keeps the table's order (lat_min, lat_max, lon_min, lon_max); these stay floats even when whole,
// unlike the projection parameters.
py::tuple bounds_tuple(const std::array<double, 4>& b) {
    return py::make_tuple(b[0], b[1], b[2], b[3]);
}

py::dict region_row(const Region& region) {
    py::dict row;
    row["name"] = region.name;
    row["bounds"] = bounds_tuple(region.bounds);
    // A region without a projection gets no 'projection_params' key at all, so Python code has to
    // test for the key before reading it.
    if (region.projection) {
        py::dict params;
        params["central_longitude"] = number(region.projection->central_longitude);
        // The two optional parameters are left out when unset; a None stored here would look like
        // a given value to code that passes the dict on as keyword arguments.
        if (region.projection->central_latitude)
            params["central_latitude"] = number(*region.projection->central_latitude);
        if (region.projection->standard_parallels) {
            const auto& p = *region.projection->standard_parallels;
            params["standard_parallels"] = py::make_tuple(number(p[0]), number(p[1]));
        }
        row["projection_params"] = params;
    }
    return row;
}

}  // namespace

void register_regions(py::module_& m) {
    py::dict metadata;
    // Rows are copies made of new Python objects, so editing the dict from Python leaves the C++
    // table as it is. Should a code occur twice, the later row would replace the earlier one.
    for (const Region& region : region_table()) metadata[region.code] = region_row(region);
    m.attr("REGION_METADATA") = metadata;

    m.def(
        "get_readable_region_name",
        [](const py::object& region_code) {
            return readable_region_name(require_text(region_code, "upper"));
        },
        py::arg("region_code"), "Display name of a region code; the code itself when unknown.");

    m.def(
        "get_region_bounds",
        [](const py::object& region_code, const py::object& normalize_to_0_360) {
            // The code is checked as text before the flag is evaluated, so a wrong region type is
            // reported first.
            std::string code = require_text(region_code, "upper");
            return bounds_tuple(region_bounds(code, py::bool_(normalize_to_0_360)));
        },
        py::arg("region_code"), py::arg("normalize_to_0_360") = true,
        "(lat_min, lat_max, lon_min, lon_max) of a region; longitudes on 0..360 by default.");

    m.def(
        "get_observation_type",
        [](const py::object& obs_path) {
            return observation_type(require_text(obs_path, "lower"));
        },
        py::arg("obs_path"), "Observation network named in a file or directory path.");
}

}  // namespace plixa::style
