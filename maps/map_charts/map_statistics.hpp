// Statistics between observation stations and the model value of the grid
// cell nearest to each station (MapStats), and the one-row table of them.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// A MapStats dict, or None for no stations, no valid pair or a failure.
py::object compute_map_statistics(py::handle obs_lats, py::handle obs_lons, py::handle obs_vals,
                                  py::handle mod_lats_2d, py::handle mod_lons_2d,
                                  py::handle mod_vals, bool debug);

struct MapStatisticsTable {
    py::object variable, exp_name, output_base, region, time_avg;
    bool debug;
};

void save_map_statistics(py::handle obs_lats, py::handle obs_lons, py::handle obs_vals,
                         py::handle mod_lats_2d, py::handle mod_lons_2d, py::handle mod_vals,
                         const MapStatisticsTable& table);

// Writes `table` through io's save_data as <base>.csv; true when the file
// was written by this call (save_data reports its own failures and writes
// no empty table).
bool save_statistics_table(py::handle table, const std::string& base, bool debug);

}  // namespace plixa::map_charts
