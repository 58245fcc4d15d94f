/*
 * Binds the file-name cleaner and the statistics writer directly to their C++ functions, without
 * lambdas in between.
 */
#include <pybind11/pybind11.h>

#include "series_charts_bindings.hpp"
#include "statistics_outputs.hpp"

namespace plixa::series_charts {

void register_statistics_outputs(py::module_& m) {
    m.def("_sanitize_filename", &sanitize_filename_object, py::arg("name"),
          "The text as a file-name piece: blanks and / \\ : * ? \" < > | become '_', runs of\n"
          "'_' one, none at either end. A value that is not text is returned unchanged.");
    // The names attach by position to the parameters of the C++ function, so reordering either
    // side alone would silently swap arguments of the same type. Only config may be left out.
    m.def("extend_process_time_series_with_stats", &extend_process_time_series_with_stats,
          py::arg("data_file_base"), py::arg("variable"), py::arg("tavg"), py::arg("debug"),
          py::arg("use_collocation"), py::arg("save_plot_formats"), py::arg("data"),
          py::arg("config") = py::none(),
          "For collocated data: the regional statistics of the per-site series map written\n"
          "to '<data_file_base>_stats.csv' and drawn as its charts\n"
          "('<data_file_base>_stats_plot_<group>.<fmt>').");
}

}  // namespace plixa::series_charts
