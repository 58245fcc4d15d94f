/*
 * Binds the comparison of station values with a model grid in two forms: one returns the
 * statistics as a dict, the other writes them to a CSV file. Both take the same six arrays in the
 * same order, stations first and then the grid. The saving form adds the names that make up the
 * file name and returns None.
 */
#include <pybind11/pybind11.h>

#include "map_charts_bindings.hpp"
#include "map_statistics.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::map_charts {

void register_map_statistics(py::module_& m) {
    m.def(
        "compute_map_statistics",
        [](py::object obs_lats, py::object obs_lons, py::object obs_vals, py::object mod_lats_2d,
           py::object mod_lons_2d, py::object mod_vals, py::object debug) {
            // Longitudes are compared round the circle, so a station at 359.5 and a cell at 0.5
            // are 1 degree apart, not 359. None is a possible result, so callers must test for it
            // before reading keys.
            return compute_map_statistics(obs_lats, obs_lons, obs_vals, mod_lats_2d, mod_lons_2d,
                                          mod_vals, truthy(debug));
        },
        py::arg("obs_lats"), py::arg("obs_lons"), py::arg("obs_vals"), py::arg("mod_lats_2d"),
        py::arg("mod_lons_2d"), py::arg("mod_vals"), py::arg("debug") = false,
        "Statistics of each station against the grid cell nearest to it (latitude and\n"
        "longitude degrees, longitudes compared round the circle): a dict with N, MB, RMSE, R,\n"
        "Mean_Obs, Mean_Mod, obs_valid, mod_valid and mod_vals_at_obs, or None.");
    // config has no default and must be passed, although neither the statistics nor the table
    // description receives it.
    m.def(
        "save_map_statistics",
        [](py::object obs_lats, py::object obs_lons, py::object obs_vals, py::object mod_lats_2d,
           py::object mod_lons_2d, py::object mod_vals, py::object variable, py::object exp_name,
           py::object output_base, py::object region, py::object time_avg, py::object /*config*/,
           py::object debug) {
            // The names are filled by position, and five of them are Python objects, so exchanging
            // two, such as region and time_avg, would compile and misname the file. debug is
            // converted here, before the statistics are computed.
            MapStatisticsTable table{variable, exp_name, output_base,
                                     region,   time_avg, truthy(debug)};
            save_map_statistics(obs_lats, obs_lons, obs_vals, mod_lats_2d, mod_lons_2d, mod_vals,
                                table);
        },
        py::arg("obs_lats"), py::arg("obs_lons"), py::arg("obs_vals"), py::arg("mod_lats_2d"),
        py::arg("mod_lons_2d"), py::arg("mod_vals"), py::arg("variable"), py::arg("exp_name"),
        py::arg("output_base"), py::arg("region"), py::arg("time_avg"), py::arg("config"),
        py::arg("debug") = false,
        "Write the map statistics as "
        "<output_base>_<region>_<variable>_<exp>_<tavg>_map_stats.csv.");
}

}  // namespace plixa::map_charts
