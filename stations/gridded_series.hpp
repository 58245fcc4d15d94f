// One station's series from a gridded model dataset: the surface (or the
// requested) level, the station's cell by the configured spatial method,
// as a two-column table of time and value.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

struct GriddedRequest {
    py::object ds;
    py::object variable;
    py::object lat;
    py::object lon;
    py::object model_level;
    py::object lat_coord_name;
    py::object lon_coord_name;
    py::object config;
    bool debug;
};

// The table (columns "time" and "value"), or None when the selection fails
// (logged at error level). Errors of the level choice reach the caller.
py::object extract_gridded_timeseries(const GriddedRequest& request);

// A station longitude as the grid takes it: plus 360 when negative on a
// grid whose longitude coordinate lies within 0..360.
bool grid_is_0_360(py::handle ds, py::handle lon_coord_name);

}  // namespace plixa::stations
