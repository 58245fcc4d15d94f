// Registration functions of the style module, one per concept, and the
// Python views of the concepts that several binding files share.
#pragma once
#include <pybind11/pybind11.h>

#include "spec_grammar.hpp"

namespace plixa::style {
namespace py = pybind11;

py::dict variable_spec_dict(const VariableSpec& spec);
py::dict parse_variable_spec_extended(const py::object& variable_spec);

void register_spec_grammar(py::module_& m);
void register_regions(py::module_& m);
void register_var_mapping(py::module_& m);
void register_mapping_doc(py::module_& m);
void register_collocation_check(py::module_& m);

}  // namespace plixa::style
