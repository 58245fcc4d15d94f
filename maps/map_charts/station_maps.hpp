// The station maps drawn from the station layer's files and tables: the
// station location map, the station value map from a saved file and from a
// table held in memory.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// station_location_map_plot_from_file: one red marker per distinct
// position of a station coordinate file, numbered labels on stations spread
// over the map, one image per format ('<plot_file_base>.<fmt>').
void station_location_map_plot_from_file(py::handle data_file_base, py::handle data_format,
                                         py::handle region, py::handle obs_type,
                                         py::handle region_bounds, py::handle plot_file_base,
                                         py::handle save_plot_formats, py::handle plot_title,
                                         py::handle start_date, py::handle end_date,
                                         py::handle variable, bool debug, py::handle exp,
                                         py::handle config);

// The arguments of the two station value maps.
struct StationValueRequest {
    py::object table;  // read from the file, or the caller's
    py::object units;  // column -> unit (a dict; empty for a CSV file or a table)
    py::object region, obs_type, time_avg, region_bounds, plot_file_base, save_plot_formats,
        plot_title, start_date, end_date, variable, exp, config;
    bool debug = false;
};

// station_value_map_plot_from_file: one marker per station and series at
// the station's mean value, the one-row statistics table of the
// observations, one image per format ('<plot_file_base>_map.<fmt>').
void station_value_map_plot_from_file(py::handle data_file_base, py::handle data_format,
                                      py::handle region, py::handle obs_type, py::handle time_avg,
                                      py::handle region_bounds, py::handle plot_file_base,
                                      py::handle save_plot_formats, py::handle plot_title,
                                      py::handle start_date, py::handle end_date,
                                      py::handle variable, py::handle exp,
                                      py::handle save_data_format, py::handle config, bool debug);

// station_value_map_plot_from_dataframe: the same map from a table, one
// marker per row.
void station_value_map_plot_from_dataframe(py::handle df, py::handle region, py::handle obs_type,
                                           py::handle time_avg, py::handle region_bounds,
                                           py::handle plot_file_base, py::handle save_plot_formats,
                                           py::handle plot_title, py::handle start_date,
                                           py::handle end_date, py::handle variable,
                                           py::handle save_data_format, py::handle config,
                                           bool debug);

// The reduction step of the station value map from a file, alone: per value
// column of the variable the stations' identifiers, first positions and
// mean values (dicts of arrays, ascending identifiers), and under
// "statistics" the statistics row of the observations.
py::dict station_means(py::handle table, py::handle variable);

}  // namespace plixa::map_charts
