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

}  // namespace plixa
