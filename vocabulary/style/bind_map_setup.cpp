/*
 * Registers the two ways to build a map figure and the marker choice for station series. The
 * functions are bound directly, so pybind11 checks the arguments against the C++ signatures and
 * raises TypeError on a mismatch.
 */
#include <pybind11/pybind11.h>

#include "map_setup.hpp"
#include "style_bindings.hpp"

namespace plixa::style {

void register_map_setup(py::module_& m) {
    m.def("setup_cartopy_map", &region_map, py::arg("region_bounds"),
          py::arg("region") = py::none(),
          "Map figure and axes for (lat_min, lat_max, lon_min, lon_max): polar view for Europe "
          "and the Arctic, equal-area for Asia and the US, else plain longitude/latitude.");

    // Has no region argument, so only the bounds can shape this map.
    m.def("setup_cartopy_map1", &plain_map, py::arg("region_bounds"),
          "Map figure and axes in plain longitude/latitude for (lat_min, lat_max, lon_min, "
          "lon_max), with lighter base features.");

    m.def("get_marker_style", &marker_style, py::arg("label"), py::arg("index"),
          "(marker, size) of a series on a station map: 'obs' and 'base' have their own, others "
          "go by position.");
}

}  // namespace plixa::style
