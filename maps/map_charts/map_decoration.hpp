// How a map's geographic decoration follows the size of its region's box:
// gridline spacing and labels, the Natural Earth scale of its features and
// a complete feature styling table.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::map_charts {
namespace py = pybind11;

void setup_map_labels_and_grid(py::handle axes, py::handle region_bounds);

std::string natural_earth_resolution(py::handle region_bounds, bool publication_style);

py::dict map_feature_styling(py::handle region_bounds);

}  // namespace plixa::map_charts
