/*
 * Connects the parser of variable specifications to Python: values are checked as text, parsed in
 * C++, and the resulting structs are laid out as dicts or tuples. Absent parts are kept as entries
 * of their own, so the set of keys does not depend on how many fields were written. The text check
 * and the dict builder have external linkage because other code of the namespace shares them.
 */
#include <pybind11/pybind11.h>

#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "spec_grammar.hpp"
#include "style_bindings.hpp"

namespace plixa::style {
namespace {

// The three keys are present for an empty transform too; callers may index them without a
// membership test.
py::dict transform_dict(const Transform& t) {
    py::dict result;
    result["var"] = text_or_none(t.var);
    result["op"] = text_or_none(t.op);
    result["fac"] = t.fac;
    return result;
}

}  // namespace

// Falsy values count as absent, whatever their type: None, '' and 0 give nullopt. Only truthy
// values reach require_text, so a number such as 5 is judged there. Text of blanks alone is truthy
// and is passed on as it stands.
std::optional<std::string> text_or_absent(const py::object& value, const char* operation) {
    if (!py::bool_(value)) return std::nullopt;
    return require_text(value, operation);
}

// Flattens the model, observation and target parts into nine entries. The name of the unit entry
// is the caller's choice, since consumers expect it under different keys; the other eight are
// fixed.
py::dict variable_spec_dict(const VariableSpec& spec, const char* unit_key) {
    py::dict result;
    result["user_var"] = str_from_utf8(spec.user_var);
    result["model_var"] = text_or_none(spec.model.var);
    result["model_op"] = text_or_none(spec.model.op);
    result["model_fac"] = spec.model.fac;
    result["obs_var"] = text_or_none(spec.obs.var);
    result["obs_op"] = text_or_none(spec.obs.op);
    result["obs_fac"] = spec.obs.fac;
    // A unit_key equal to one of the names above would overwrite that entry and leave only eight.
    result[unit_key] = text_or_none(spec.target.unit);
    result["unit_fac"] = spec.target.fac;
    return result;
}

// Relies on the default unit key; an absent specification is still parsed, so the result is a dict
// here as well and not None.
py::dict parse_variable_spec_extended(const py::object& variable_spec) {
    return variable_spec_dict(parse_variable_spec(text_or_absent(variable_spec, "strip")));
}

void register_spec_grammar(py::module_& m) {
    m.def(
        "extract_var_from_spec",
        [](const py::object& variable_spec) -> py::object {
            // Hands a falsy argument back as the same object, so None stays None and '' stays '';
            // the parser is not called.
            if (!py::bool_(variable_spec)) return variable_spec;
            return str_from_utf8(display_name(require_text(variable_spec, "split")));
        },
        py::arg("variable_spec"),
        "Display name of a variable specification (its first '|' field, trimmed).");

    m.def(
        "parse_transform",
        [](const py::object& transform_str) {
            return transform_dict(parse_transform(text_or_absent(transform_str, "strip")));
        },
        py::arg("transform_str"), "Parse 'var' or 'var,op,value' into {'var', 'op', 'fac'}.");

    m.def(
        "parse_target_unit",
        [](const py::object& unit_str) {
            TargetUnit unit = parse_target_unit(text_or_absent(unit_str, "strip"));
            // The factor is returned even when the unit is absent, so the result can be unpacked
            // into two names every time.
            return py::make_tuple(text_or_none(unit.unit), unit.fac);
        },
        py::arg("unit_str"), "Parse 'unit' or 'unit,unitFAC' into (unit or None, factor).");

    m.def("parse_variable_spec_extended", &parse_variable_spec_extended, py::arg("variable_spec"),
          "Parse a variable specification of one to four '|' fields into its nine parts.");
}

}  // namespace plixa::style
