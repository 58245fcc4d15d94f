// Registration functions of the scatter_charts module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::scatter_charts {
namespace py = pybind11;

void register_field_extraction(py::module_& m);
void register_scatter_plot(py::module_& m);
void register_scatter_driver(py::module_& m);
void register_pair_file_plot(py::module_& m);
void register_kernels(py::module_& m);

}  // namespace plixa::scatter_charts
