// The plain scatter plot of a saved observation/model pair file.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::scatter_charts {
namespace py = pybind11;

// plot_scatter_from_file: '<var>_mod' against '<var>_obs' of a CSV or
// NetCDF pair file, with a 1:1 line from the origin; one figure file per
// format, '<output_base>_region_<var>_time_avg_SCATTER_exp.<fmt>'.
void plot_scatter_from_file(py::handle scatter_file, py::handle var, py::handle output_base,
                            py::handle save_formats);

}  // namespace plixa::scatter_charts
