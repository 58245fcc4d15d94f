// The station layer's per-variable driver: the stations and values of one
// variable and data source read, the coordinate file written, the location
// map drawn, and every time average saved and handed to the value map and
// the time-series plots; and the driver of a task without a variable.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

struct VariableRequest {
    py::object show_station_timeseries;
    py::object var;
    py::object config;
    py::object datasets;
    py::object output_base;
    py::object save_data_format;
    py::object region;
    py::object data_type;
    py::object region_bounds;
    py::object readable_region;
    py::object suffix;
    py::object save_plot_formats;
    py::object start_date;
    py::object end_date;
    py::object time_averages;
    bool debug;
    py::object exp;
    // Stations to use when no usable station file is named (none: the
    // datasets' own), handed to read_station_data.
    py::object stations = py::none();
};

// (series, means) as read_station_data gave them, or (None, None) when
// nothing was read.
py::tuple process_station_variable(const VariableRequest& request);

struct NoVariableRequest {
    py::object config;
    py::object datasets;
    py::object start_date;
    py::object end_date;
    py::object region_bounds;
    py::object readable_region;
    py::object output_base;
    py::object save_data_format;
    py::object suffix;
    py::object region;
    py::object data_type;
    py::object save_plot_formats;
    bool debug;
};

// The station list's coordinate file and location map; an empty mapping.
py::dict handle_station_map_without_variable(const NoVariableRequest& request);

struct TimeAverageRequest {
    py::object station_timeseries;
    py::object output_base;
    py::object save_data_format;
    py::object region;
    py::object data_type;
    py::object tavg;
    py::object suffix2;
    py::object region_bounds;
    py::object save_plot_formats;
    py::object readable_region;
    py::object sdate;
    py::object edate;
    py::object var;
    bool debug;
    py::object config;
    py::object exp;
    py::object use_collocation;
    py::object generate_value_map;
    py::object show_plots;
};

// One time average: the series file written, then the value map and the
// time-series plots requested.
void save_and_plot_station_data(const TimeAverageRequest& request);

// Whether a call is for an experiment (a name given) or the observations.
bool for_experiment(py::handle exp);

}  // namespace plixa::stations
