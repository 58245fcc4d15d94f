// Registration functions of the ghostkit module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::ghostkit {
namespace py = pybind11;

void register_ghost_standards(py::module_& m);
void register_network_tables(py::module_& m);
void register_ghost_integration(py::module_& m);

}  // namespace plixa::ghostkit
