// Registration functions of the processing module, one per concept, in the
// order the module defines its functions.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::processing {
namespace py = pybind11;

void register_level_check(py::module_& m);
void register_surface_dispatch(py::module_& m);
void register_section_dispatch(py::module_& m);
void register_comparison_dispatch(py::module_& m);
void register_station_values(py::module_& m);
void register_pair_files(py::module_& m);
void register_figure_processes(py::module_& m);

}  // namespace plixa::processing
