/*
 * Adds two bias plotting functions to the Python module it is handed. Both lambdas take every
 * argument as a plain Python object and forward them in the same order to the C++ function of the
 * same name, so all drawing happens there. Only debug changes on the way, through truthy.
 */
#include <pybind11/pybind11.h>

#include "bias_figures.hpp"
#include "plixa/core/objects.hpp"
#include "series_charts_bindings.hpp"

namespace plixa::series_charts {

void register_bias_figures(py::module_& m) {
    // The py::arg names attach to the lambda parameters by position, so a parameter and its name
    // must move together. The first eight are required; variable, unit, tavg and debug may be left
    // out.
    m.def(
        "plot_station_timeseries_bias",
        [](const py::object& config, const py::object& data, const py::object& data_file_base,
           const py::object& data_format, const py::object& model_files_dict,
           const py::object& plot_file_base, const py::object& save_plot_formats,
           const py::object& plot_title, const py::object& variable, const py::object& unit,
           const py::object& tavg, const py::object& debug) {
            // debug arrives as an object, so a value that pybind11's own bool conversion refuses,
            // such as a string or a list, still gets as far as truthy.
            return plot_station_timeseries_bias(config, data, data_file_base, data_format,
                                                model_files_dict, plot_file_base, save_plot_formats,
                                                plot_title, variable, unit, tavg, truthy(debug));
        },
        py::arg("config"), py::arg("data"), py::arg("data_file_base"), py::arg("data_format"),
        py::arg("model_files_dict"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
        py::arg("plot_title"), py::arg("variable") = py::none(), py::arg("unit") = py::none(),
        py::arg("tavg") = py::none(), py::arg("debug") = false,
        "Bias figures (model - observation) of collocated station series: per experiment\n"
        "the regional bias (the mean over the stations pairing at each time) with a band\n"
        "of plus and minus the standard deviation of the station biases; then, with\n"
        "show_stations, one figure per station.");
    // Takes the same parameters in the same order and with the same defaults as
    // plot_station_timeseries_bias, so one argument list serves both functions. A change to one
    // signature has to be repeated here to keep that true.
    m.def(
        "plot_station_bias_collocation",
        [](const py::object& config, const py::object& data, const py::object& data_file_base,
           const py::object& data_format, const py::object& model_files_dict,
           const py::object& plot_file_base, const py::object& save_plot_formats,
           const py::object& plot_title, const py::object& variable, const py::object& unit,
           const py::object& tavg, const py::object& debug) {
            // The result is handed back to Python as the C++ function returns it.
            return plot_station_bias_collocation(
                config, data, data_file_base, data_format, model_files_dict, plot_file_base,
                save_plot_formats, plot_title, variable, unit, tavg, truthy(debug));
        },
        py::arg("config"), py::arg("data"), py::arg("data_file_base"), py::arg("data_format"),
        py::arg("model_files_dict"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
        py::arg("plot_title"), py::arg("variable") = py::none(), py::arg("unit") = py::none(),
        py::arg("tavg") = py::none(), py::arg("debug") = false,
        "One figure per station with each experiment's bias and a band of plus and minus\n"
        "its RMSE, saved as '<plot_file_base>_<site id>_bias.<fmt>'. True when done; None\n"
        "without any experiment.");
}

}  // namespace plixa::series_charts
