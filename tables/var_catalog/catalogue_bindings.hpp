// Registration functions of the var_catalog module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_catalog {
namespace py = pybind11;

void register_catalogue(py::module_& m);
void register_global_manager(py::module_& m);

}  // namespace plixa::var_catalog
