// Station value extraction: for one variable, one period and one data type,
// one series per station from every dataset (model grids by their cell,
// observations by identifier or the nearest station within a radius) and
// each station's period mean.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

struct ValuesRequest {
    py::object datasets;
    py::object station_coords;
    py::object variable;
    py::object start_date;
    py::object end_date;
    py::object data_type;
    py::object station_radius;
    py::object model_level;
    bool use_uniform_time_grid;
    py::object config;
    bool debug;
    // Every dataset through the per-station extraction operations (tests
    // and benchmarks compare the one-pass reading with it).
    bool per_station = false;
};

// (station_timeseries, station_means); (station_coords, []) without a
// variable; ([], []) when the variable cannot be mapped.
py::tuple extract_station_values(const ValuesRequest& request);

}  // namespace plixa::stations
