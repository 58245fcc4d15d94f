// Names of map images and map statistics tables, formed from the run's
// output base and a fixed sequence of parts; paths without extension.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::map_charts {
namespace py = pybind11;

struct MapNameRequest {
    py::object output_base, model, region, station_suffix, variable, start_date, end_date, time_avg,
        obs_type, experiments, plot_type;
    bool is_diff, use_collocation, use_log_scale, use_normalized_scale;
    py::object config;
};

std::string construct_map_filename(const MapNameRequest& request);

struct PlotBaseRequest {
    py::object output_base, config, region, variable, time_avg, start_date, end_date, obs_type,
        experiments, exp_name;
    bool use_collocation;
};

std::string get_plot_file_base(const PlotBaseRequest& request);

}  // namespace plixa::map_charts
