/*
 * Exposes the collocated station figures to Python as one function. The lambda forwards its object
 * arguments in order to the C++ function of the same name, turning debug into a bool but leaving
 * log_y_axis as it came.
 */
#include <pybind11/pybind11.h>

#include "collocated_figures.hpp"
#include "plixa/core/objects.hpp"
#include "series_charts_bindings.hpp"

namespace plixa::series_charts {

void register_collocated_figures(py::module_& m) {
    m.def(
        "plot_station_timeseries_collocation",
        [](const py::object& config, const py::object& data, const py::object& data_file_base,
           const py::object& data_format, const py::object& model_files_dict,
           const py::object& plot_file_base, const py::object& save_plot_formats,
           const py::object& plot_title, const py::object& variable, const py::object& unit,
           const py::object& tavg, const py::object& debug, const py::object& log_y_axis) {
            // log_y_axis skips truthy because None has its own meaning: collocated_options then
            // reads the log_y_axis flag of the configuration. An explicit False keeps the axis
            // linear even where that flag is on, a difference a plain bool could not carry.
            return plot_station_timeseries_collocation(
                config, data, data_file_base, data_format, model_files_dict, plot_file_base,
                save_plot_formats, plot_title, variable, unit, tavg, truthy(debug), log_y_axis);
        },
        py::arg("config"), py::arg("data"), py::arg("data_file_base"), py::arg("data_format"),
        py::arg("model_files_dict"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
        py::arg("plot_title"), py::arg("variable") = py::none(), py::arg("unit") = py::none(),
        py::arg("tavg") = py::none(), py::arg("debug") = false, py::arg("log_y_axis") = py::none(),
        "Figures of collocated station series: the regional mean of the observations with\n"
        "the station range and, per experiment, the mean over the stations pairing with an\n"
        "observation at each time; then one figure per station (show_stations).");
}

}  // namespace plixa::series_charts
