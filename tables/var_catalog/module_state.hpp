// What plixa.py.var_catalog keeps from its loading on (its own names are
// looked up at the time of each call through core's own_global()).
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_catalog {
namespace py = pybind11;

// param_tables' normalize_variable_name as bound when the module loaded.
void set_original_normalizer(py::handle normalizer);
py::handle original_normalizer();

}  // namespace plixa::var_catalog
