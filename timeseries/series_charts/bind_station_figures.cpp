/*
 * Exposes the figures of series that are not collocated to Python as one function. The lambda
 * passes its object arguments on in order to the C++ function of the same name and converts only
 * debug.
 */
#include <pybind11/pybind11.h>

#include "plixa/core/objects.hpp"
#include "series_charts_bindings.hpp"
#include "station_figures.hpp"

namespace plixa::series_charts {

void register_station_figures(py::module_& m) {
    // There is no tavg parameter here: debug is the eleventh argument and directly follows unit.
    // In the bias and collocated functions the eleventh is tavg, so a positional argument list
    // cannot be carried over from them unchanged.
    m.def(
        "plot_station_timeseries_grouped_or_subplots",
        [](const py::object& config, const py::object& data, const py::object& data_file_base,
           const py::object& data_format, const py::object& model_files_dict,
           const py::object& plot_file_base, const py::object& save_plot_formats,
           const py::object& plot_title, const py::object& variable, const py::object& unit,
           const py::object& debug) {
            return plot_station_timeseries_grouped_or_subplots(
                config, data, data_file_base, data_format, model_files_dict, plot_file_base,
                save_plot_formats, plot_title, variable, unit, truthy(debug));
        },
        py::arg("config"), py::arg("data"), py::arg("data_file_base"), py::arg("data_format"),
        py::arg("model_files_dict"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
        py::arg("plot_title"), py::arg("variable") = py::none(), py::arg("unit") = py::none(),
        py::arg("debug") = false,
        "Figures of a per-site series map that is not collocated: the regional mean (with\n"
        "the station range under show_min_max) and, with show_stations, the stations on\n"
        "one panel, in groups of station_plot_group_size or on a grid of panels\n"
        "(plot_mode), then one figure per station.");
}

}  // namespace plixa::series_charts
