// Registration functions of the obs_reader module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::obs_reader {
namespace py = pybind11;

void register_network_loader(py::module_& m);
void register_ghost_loader(py::module_& m);
void register_kernels(py::module_& m);

}  // namespace plixa::obs_reader
