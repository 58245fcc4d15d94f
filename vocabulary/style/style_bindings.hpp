// Registration functions of the style module, one per concept, and the
// Python views of the concepts that several binding files share.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "spec_grammar.hpp"

namespace plixa::style {
namespace py = pybind11;

// An argument that is a text or "absent": a false value (None, the empty
// text) is absent, as `if not value` reads it; other non-texts fail as the
// string operation `operation` they lack would. An object whose truth value
// cannot be taken raises that error.
std::optional<std::string> text_or_absent(const py::object& value, const char* operation);

// The parsed specification as the nine-key mapping; the target unit under
// `unit_key` ("unit_to" in transformation contexts).
py::dict variable_spec_dict(const VariableSpec& spec, const char* unit_key = "target_unit");
py::dict parse_variable_spec_extended(const py::object& variable_spec);

void register_spec_grammar(py::module_& m);
void register_regions(py::module_& m);
void register_var_mapping(py::module_& m);
void register_mapping_doc(py::module_& m);
void register_collocation_check(py::module_& m);
void register_var_context(py::module_& m);
void register_units(py::module_& m);
void register_labels(py::module_& m);
void register_color_limits(py::module_& m);
void register_map_setup(py::module_& m);
void register_interpolation(py::module_& m);
void register_section_ticks(py::module_& m);

}  // namespace plixa::style
