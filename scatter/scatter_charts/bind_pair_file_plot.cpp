/*
 * Exposes the pair-file plot to Python, with PNG and PDF as the formats saved by default.
 */
#include <pybind11/pybind11.h>

#include "pair_file_plot.hpp"
#include "scatter_bindings.hpp"

namespace plixa::scatter_charts {

void register_pair_file_plot(py::module_& m) {
    // One default list, made when the module loads.
    py::list default_formats;
    // Every call that omits `save_formats` receives this same list object, so changing it in place
    // would change the default for later calls.
    default_formats.append("png");
    default_formats.append("pdf");
    m.def("plot_scatter_from_file", &plot_scatter_from_file, py::arg("scatter_file"),
          py::arg("var"), py::arg("output_base"), py::arg("save_formats") = default_formats,
          "Plain scatter plot of '<var>_mod' against '<var>_obs' from a pair file (.csv or\n"
          ".nc) with a 1:1 line from the origin, saved once per format as\n"
          "'<output_base>_region_<var>_time_avg_SCATTER_exp.<fmt>'.");
}

}  // namespace plixa::scatter_charts
