// The gridded map drivers, the saved-file observation loader and the map
// router of plixa.py.map_charts.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// plot_surface_map: observation-only station maps, or every experiment's
// surface map (one colour range for the linear maps in publication style)
// and every other experiment minus the reference (the last experiment).
void plot_surface_map(py::handle datasets_mod_by_exp, py::handle station_timeseries_obs,
                      py::handle config, py::handle region, py::handle variable,
                      py::handle time_avg, py::handle output_base, py::handle save_plot_formats,
                      py::handle region_bounds, py::handle start_date, py::handle end_date,
                      py::handle data_type, py::handle obs_type, py::handle mod_type,
                      py::handle experiments, bool use_mod, bool use_obs, py::handle plot_avg,
                      bool debug);

// plot_surface_collocation_map: every experiment's surface map with the
// collocated observations on top.
void plot_surface_collocation_map(py::handle datasets_mod_by_exp, py::handle station_timeseries_obs,
                                  py::handle config, py::handle region, py::handle variable,
                                  py::handle time_avg, py::handle output_base,
                                  py::handle save_plot_formats, py::handle region_bounds,
                                  py::handle start_date, py::handle end_date, py::handle data_type,
                                  py::handle obs_type, py::handle mod_type, py::handle experiments,
                                  bool debug);

// plot_burden_map: every experiment's vertical integral and the
// differences against the reference.
void plot_burden_map(py::handle datasets_mod_by_exp, py::handle config, py::handle region,
                     py::handle variable, py::handle time_avg, py::handle output_base,
                     py::handle save_plot_formats, py::handle region_bounds, py::handle start_date,
                     py::handle end_date, py::handle data_type, py::handle obs_type,
                     py::handle mod_type, py::handle experiments, bool debug);

// process_model_obs_map: one driver chosen by the request's switches.
void process_model_obs_map(py::handle datasets_mod_by_exp, py::handle station_timeseries_obs,
                           py::handle config, py::handle region, py::handle variable,
                           py::handle time_avg, py::handle output_base,
                           py::handle save_plot_formats, py::handle region_bounds,
                           py::handle start_date, py::handle end_date, py::handle data_type,
                           py::handle obs_type, py::handle mod_type, bool use_collocation,
                           py::handle use_mod, py::handle use_obs, bool use_burden, bool use_zonal,
                           py::handle experiments, py::handle debug);

}  // namespace plixa::map_charts
