// What the three station maps share: reading a station file with its
// units, the experiment label map of the configuration, the value colour
// map and the colour scale fixed by the first series, the colour bar, and
// saving the images.
#pragma once
#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <utility>

namespace plixa::map_charts {
namespace py = pybind11;

// read_data(base, data_format=..., debug=..., return_units=True): the
// table and the unit map (a dict; empty when the reader gave the table
// alone).
std::pair<py::object, py::object> read_station_file(py::handle data_file_base,
                                                    py::handle data_format, bool debug);

// A copy of the configuration's colour map `map_colormap` (default
// "turbo"): under-range and over-range colours its own ends, missing values
// white.
py::object value_colour_map(py::handle config);

// The colour scale of a station map, fixed by the values of the first
// series drawn: 5 % beyond their range, or 0.95 and 1.05 times a constant
// value. Returns (normalisation, lower, upper).
struct StationNorm {
    py::object norm;
    double lower;
    double upper;
};
StationNorm station_norm(py::handle values, bool debug);

// The vertical colour bar beside the map axes, its label and ticks set by
// the map module's _format_colorbar_label_and_ticks.
void station_colour_bar(py::handle figure, py::handle axes, py::handle scatter,
                        const StationNorm& norm, py::handle values, py::handle variable,
                        const std::string& unit, bool debug);

// The unit of a series from the variable mapping of the observation type; for
// a collocated table (a "collocated_obs_" data type) the configured unit_to,
// else the unit of the configured network.
std::string mapped_unit(py::handle config, py::handle variable, py::handle obs_type,
                        py::handle region, bool debug);

// The one-row statistics table of the observation values, written as
// '<plot_file_base>_map_stats.csv'.
void write_station_statistics(py::handle variable, py::handle obs_type, py::handle region,
                              py::handle time_avg, py::handle plot_file_base, std::size_t count,
                              double min, double max, double mean, double std, bool debug);

// Creates the map frame (setup_cartopy_map1 over the bounds), runs
// draw(figure, axes) and closes the figure, also when drawing fails;
// returns what draw returned.
bool on_station_map(py::handle region_bounds,
                    const std::function<bool(const py::object&, const py::object&)>& draw);

// The figure saved once per format as '<plot_file_base><suffix><fmt>', at
// get_plot_dpi's resolution, each logged as '<message><file>'.
void save_station_map(py::handle figure, py::handle plot_file_base, const char* suffix,
                      py::handle save_plot_formats, py::handle config, const char* message);

}  // namespace plixa::map_charts
