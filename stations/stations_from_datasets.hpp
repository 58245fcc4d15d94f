// The stations of a run found in its datasets: the observation stations
// inside the region, with identifiers, names and heights, or a model grid's
// points inside the region as pseudo-stations; one per position rounded to
// 5 decimal places.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

struct CoordsRequest {
    py::object datasets;
    py::object data_type;
    py::object region_bounds;
    py::object region_name;
    py::object variable;
    py::object config;
    bool debug;
};

py::list get_station_coords_from_obs(const CoordsRequest& request);

}  // namespace plixa::stations
