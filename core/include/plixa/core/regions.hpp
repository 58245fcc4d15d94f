#pragma once
#include <pybind11/pybind11.h>

#include "plixa/pure/geo.hpp"

namespace plixa {
namespace py = pybind11;

// A region box from the bounds callers give: any sequence of four numbers
// (lat_min, lat_max, lon_min, lon_max), unpacked as `a, b, c, d = bounds`
// unpacks it and each bound converted as float() converts it, with their
// errors. The box is tested with the rules of plixa/pure/geo.hpp.
RegionBox region_box(py::handle bounds);

// The names under which `data` (a dataset or a labelled array) holds its
// latitude and longitude: `lat` and `lon` when it holds both, else the first
// of the pairs ("lat", "lon") and ("latitude", "longitude") it holds both of;
// `lat` and `lon` unchanged when it holds no pair. With `coordinates_only`
// only its coordinates count, else its variables too (data variables and
// coordinates of a dataset).
struct HorizontalNames {
    py::object lat;
    py::object lon;
};
HorizontalNames horizontal_names(py::handle data, py::handle lat, py::handle lon,
                                 bool coordinates_only);

// `data` (a dataset or a labelled array) with its latitude and longitude
// coordinates renamed to the names `reference` holds them under, when the
// two use different pairs of horizontal_names' ("lat"/"lon" against
// "latitude"/"longitude"), so that two grids can be compared axis by axis;
// `data` itself when the names agree, either lacks a pair, or a wanted name
// is taken in `data` already.
py::object with_horizontal_names_of(py::handle reference, py::object data);

}  // namespace plixa
