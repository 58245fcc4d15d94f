// The transformation context of one variable: which model, observation and
// unit factors the loaders apply, and the task settings they need with it.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "spec_grammar.hpp"

namespace plixa::style {
namespace py = pybind11;

// Settles the factors of a parsed specification in place, logging each
// decision: the word "none" names no variable; a target unit overrides the
// model and observation transforms; a unit factor without a target unit
// becomes the model factor.
void settle_factors(VariableSpec& spec);

// Parses `spec`, settles its factors and adds `obs_dataset`, `model_name` and
// `mod_type` read from `config` (anything with a `get(key, default)`).
py::dict prepare_var_catalog_context(const py::object& config,
                                     const std::optional<std::string>& spec);

}  // namespace plixa::style
