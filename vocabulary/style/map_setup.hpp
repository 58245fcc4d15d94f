// Map figures with one cartopy axes for a region box, and the markers of
// the series drawn on station maps.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::style {
namespace py = pybind11;

// (figure, axes): projection, extent and size chosen from the region name and
// the box (lat_min, lat_max, lon_min, lon_max); base features and labelled
// gridlines drawn.
py::tuple region_map(const py::object& region_bounds, const py::object& region);

// (figure, axes) in plain longitude/latitude with lighter feature styling.
py::tuple plain_map(const py::object& region_bounds);

// (marker code, marker size) of the series `label` drawn at position `index`.
py::tuple marker_style(const py::object& label, const py::object& index);

}  // namespace plixa::style
