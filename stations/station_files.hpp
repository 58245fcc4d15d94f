// The station files: the coordinate table of a run's stations and the
// long-format station time-series table of one variable and time average,
// written through io.save_data.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

struct CoordinateFile {
    py::object station_data;
    py::object output_base_name;
    py::object save_format;
    bool debug;
    py::object suffix;
    py::object coords_mapping;
    py::object variable_units;
    py::object global_attributes;
};

void save_station_coordinates(const CoordinateFile& request);

struct SeriesFile {
    py::object station_data;
    py::object output_base_name;
    py::object save_format;
    bool debug;
    py::object suffix;
    py::object time_average;
    py::object coords_mapping;
    py::object variable_units;
    py::object global_attributes;
    py::object data_type;
    py::object variable;
    py::object use_collocation;
};

void save_station_time_series(const SeriesFile& request);

// The file base: the base, "_" and the suffix when the suffix is not empty.
py::object file_base(py::handle base, py::handle suffix);

}  // namespace plixa::stations
