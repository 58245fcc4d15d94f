// One register_<concept> per binding file of plixa.py.map_charts.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// Each function adds its concept's bindings to the module it is handed; the PYBIND11_MODULE body
// calls them in this same order, with register_offline_data ahead of the import that loads
// cartopy.
void register_offline_data(py::module_& m);
void register_file_naming(py::module_& m);
void register_figure_saving(py::module_& m);
void register_map_statistics(py::module_& m);
void register_map_projection(py::module_& m);
void register_map_decoration(py::module_& m);
void register_colorbar_ticks(py::module_& m);
void register_colorbar_labels(py::module_& m);
void register_scaling_factors(py::module_& m);
void register_unified_range(py::module_& m);
void register_renderer(py::module_& m);
void register_kernels(py::module_& m);

}  // namespace plixa::map_charts
