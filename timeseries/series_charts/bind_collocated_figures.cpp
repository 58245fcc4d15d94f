#include <pybind11/pybind11.h>

#include "collocated_figures.hpp"
#include "series_charts_bindings.hpp"

namespace plixa::series_charts {

void register_collocated_figures(py::module_& m) {
    m.def("plot_station_timeseries_collocation", &plot_station_timeseries_collocation,
          py::arg("config"), py::arg("data"), py::arg("data_file_base"), py::arg("data_format"),
          py::arg("model_files_dict"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
          py::arg("plot_title"), py::arg("variable") = py::none(), py::arg("unit") = py::none(),
          py::arg("tavg") = py::none(), py::arg("debug") = false,
          py::arg("log_y_axis") = py::none(),
          "Figures of collocated station series: the regional mean of the observations with\n"
          "the station range and, per experiment, the mean over the stations pairing with an\n"
          "observation at each time; then one figure per station (show_stations).");
}

}  // namespace plixa::series_charts
