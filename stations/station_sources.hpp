// Where a run's stations come from (a station list file named in the task
// configuration, or the datasets inside the region) and the values taken at
// them; and the plot title and file attributes of a station file.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

struct SourceRequest {
    py::object config;
    py::object datasets;
    py::object start_date;
    py::object end_date;
    py::object region_bounds;
    py::object data_type;
    bool debug;
    py::object variable;
    // Stations to use when no usable station file is named (none: the
    // datasets' own).
    py::object stations = py::none();
};

// (series, means) of the value extraction; (stations, []) without a
// variable or for "mod_tavg"; ([], []) for an unusable station file.
py::tuple read_station_data(const SourceRequest& request);

// (title, global attributes) of a station file.
py::tuple get_plot_title_and_attrs(py::handle config, py::handle readable_region,
                                   py::handle data_type, py::handle sdate, py::handle edate,
                                   py::handle var, py::handle tavg);

}  // namespace plixa::stations
