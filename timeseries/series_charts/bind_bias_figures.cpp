#include <pybind11/pybind11.h>

#include "bias_figures.hpp"
#include "series_charts_bindings.hpp"

namespace plixa::series_charts {

void register_bias_figures(py::module_& m) {
    m.def("plot_station_timeseries_bias", &plot_station_timeseries_bias, py::arg("config"),
          py::arg("data"), py::arg("data_file_base"), py::arg("data_format"),
          py::arg("model_files_dict"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
          py::arg("plot_title"), py::arg("variable") = py::none(), py::arg("unit") = py::none(),
          py::arg("tavg") = py::none(), py::arg("debug") = false,
          "Bias figures (model - observation) of collocated station series: per experiment\n"
          "the regional bias (the mean over the stations pairing at each time) with a band\n"
          "of plus and minus the standard deviation of the station biases; then, with\n"
          "show_stations, one figure per station.");
    m.def("plot_station_bias_collocation", &plot_station_bias_collocation, py::arg("config"),
          py::arg("data"), py::arg("data_file_base"), py::arg("data_format"),
          py::arg("model_files_dict"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
          py::arg("plot_title"), py::arg("variable") = py::none(), py::arg("unit") = py::none(),
          py::arg("tavg") = py::none(), py::arg("debug") = false,
          "One figure per station with each experiment's bias and a band of plus and minus\n"
          "its RMSE, saved as '<plot_file_base>_<site id>_bias.<fmt>'. True when done; None\n"
          "without any experiment.");
}

}  // namespace plixa::series_charts
