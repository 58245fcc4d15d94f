// The cross-section map driver and the observation-only station map.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// plot_cross_section_map: the zonal or meridional sections of every
// experiment and of every other experiment minus the reference (the last),
// one renderer call per figure.
void plot_cross_section_map(py::handle datasets_mod_by_exp, py::handle config, py::handle region,
                            py::handle variable, py::handle time_avg, py::handle output_base,
                            py::handle save_plot_formats, py::handle region_bounds,
                            py::handle start_date, py::handle end_date, py::handle data_type,
                            py::handle obs_type, py::handle mod_type, py::handle experiments,
                            py::handle cross_section_type, bool debug);

// plot_obs_station_map: the observation table saved as a station file and
// drawn from it by station_value_map_plot_from_file.
void plot_obs_station_map(py::handle station_timeseries_obs, py::handle config, py::handle region,
                          py::handle variable, py::handle time_avg, py::handle output_base,
                          py::handle save_plot_formats, py::handle region_bounds,
                          py::handle start_date, py::handle end_date, py::handle obs_type,
                          bool debug);

}  // namespace plixa::map_charts
