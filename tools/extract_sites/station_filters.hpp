// The filters of the station table: urban/rural type and region box.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::extract_sites {
namespace py = pybind11;

// The urban rows, the rural rows, or all rows (any other type), with the
// classification summary logged; "all" returns a copy without classifying.
py::object filter_stations_by_type(py::handle stations, const std::string& station_type,
                                   double urban_radius_km);

// The rows inside the box of a region of REGION_METADATA; ValueError for a
// code it lacks or a row without four bounds.
py::object filter_stations_by_region(py::handle stations, const std::string& region_code);

// The region code list of --list-regions, printed to standard output.
void print_region_list();

// The rows of `stations` where keep[i] is true, labels kept.
py::object rows_where(py::handle stations, const std::vector<bool>& keep);

}  // namespace plixa::extract_sites
