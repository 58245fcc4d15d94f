// Bar charts of a statistics file: one figure per metric group, saved once
// per image format.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::statkit {
namespace py = pybind11;

py::object plot_statistics(const py::object& stats_file, const py::object& output_file,
                           const py::object& save_plot_formats, bool debug,
                           const py::object& config);

}  // namespace plixa::statkit
