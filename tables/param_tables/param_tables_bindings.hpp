// Registration functions of the param_tables module, one per concept.
//
// The table classes are plain Python classes (core's define_class) whose
// methods are C++ functions: instances have a __dict__ like any Python
// object, and a Python subclass that overrides `load` (or any other method)
// is used by the base constructor exactly as a Python base class would.
#pragma once
#include <pybind11/pybind11.h>

#include "plixa/core/classes.hpp"

namespace plixa::param_tables {
namespace py = pybind11;

void register_variable_definition(py::module_& m);
void register_parameter_table(py::module_& m);
void register_model_tables(py::module_& m);
void register_observation_table(py::module_& m);
void register_table_factory(py::module_& m);
void register_self_test(py::module_& m);

}  // namespace plixa::param_tables
