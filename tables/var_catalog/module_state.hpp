// The module object of plixa.py.var_catalog, kept so that the catalogue can
// look up the names bound in it (the param_tables classes, _global_manager)
// at the time of each call, as module-level code would.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_catalog {
namespace py = pybind11;

void set_catalogue_module(py::handle module);
py::handle catalogue_module();

// param_tables' normalize_variable_name as bound when the module loaded.
void set_original_normalizer(py::handle normalizer);
py::handle original_normalizer();

}  // namespace plixa::var_catalog
