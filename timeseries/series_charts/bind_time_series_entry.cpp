/*
 * Binds the function that goes from a data file to its finished figures directly to its C++
 * implementation.
 */
#include <pybind11/pybind11.h>

#include "series_charts_bindings.hpp"
#include "time_series_entry.hpp"

namespace plixa::series_charts {

void register_time_series_entry(py::module_& m) {
    // The first seven arguments are required. use_collocation defaults to None rather than False,
    // so the C++ side can tell an omitted value from an explicit one.
    m.def("process_time_series_plot_from_file", &process_time_series_plot_from_file,
          py::arg("data_file_base"), py::arg("data_format"), py::arg("model_files_dict"),
          py::arg("plot_file_base"), py::arg("save_plot_formats"), py::arg("config"),
          py::arg("plot_title"), py::arg("variable") = py::none(), py::arg("tavg") = py::none(),
          py::arg("debug") = false, py::arg("use_collocation") = py::none(),
          "Read '<data_file_base>.<data_format>' into its per-site series map and draw its\n"
          "time-series figures under plot_file_base: for collocated data (use_collocation)\n"
          "the collocated figures (again on a logarithmic axis with use_log_scale), the bias\n"
          "figures and the statistics outputs; otherwise the grouped and subplot figures.");
}

}  // namespace plixa::series_charts
