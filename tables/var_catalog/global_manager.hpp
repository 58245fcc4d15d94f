// The process-wide catalogue.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_catalog {
namespace py = pybind11;

// The catalogue in `_global_manager`, built on the first call (or on
// `force_reload`) with the arguments of that call and ignored otherwise.
// Creation happens once also when several threads ask first.
py::object get_var_catalog_manager(const py::object& plixa_home, const py::object& config_overrides,
                                   const py::object& force_reload);

// Made once, when the module loads.
void init_creation_lock();

}  // namespace plixa::var_catalog
