/*
 * Binds the region filter. region_code must be a str, so None is a TypeError, while an empty code
 * is valid and gives a copy of the rows; the table itself is passed on unchecked.
 */
#include "arguments.hpp"
#include "extract_sites_bindings.hpp"
#include "station_filters.hpp"

namespace plixa::extract_sites {

void register_regions(py::module_& m) {
    m.def(
        "filter_stations_by_region",
        [](py::object stations, py::object region_code) {
            return filter_stations_by_region(
                stations, text_argument(region_code, "filter_stations_by_region", "region_code"));
        },
        py::arg("stations"), py::arg("region_code"),
        "The rows inside the bounds of a REGION_METADATA region (ends included;\n"
        "station longitudes on either -180..180 or 0..360), labels kept; a copy for\n"
        "an empty code. ValueError for an unknown code or a row without four bounds.");
}

}  // namespace plixa::extract_sites
