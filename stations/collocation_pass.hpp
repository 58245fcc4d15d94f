// The collocation pass of one variable: per time average, the observation
// and experiment station files merged into the collocated file, which goes
// to the station maps (first time average) and the time-series plots.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

struct PassRequest {
    py::object config;
    py::object data_type;
    py::object output_base;
    py::object region;
    py::object readable_region;
    py::object region_bounds;
    py::object read_data_format;
    py::object save_data_format;
    py::object save_plot_formats;
    py::object start_date;
    py::object end_date;
    py::object obs_type;
    py::object mod_type;
    py::object time_averages;
    py::object use_tavg;
    py::object model;
    py::object var;
    py::object experiments;
    bool debug;
    py::object use_collocation;
};

void collocate_datasets(const PassRequest& request);

}  // namespace plixa::stations
