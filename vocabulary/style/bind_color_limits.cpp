/*
 * Puts the colour-limit tables, the rounding of bounds and the colour norms within reach of
 * Python. The wrappers settle loose Python arguments first: names become optional text, flags
 * become truth values, and limit pairs go back as two-element tuples. The norm functions hand
 * their field, name and unit on as untouched Python objects.
 */
#include <pybind11/pybind11.h>

#include "color_limits.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "style_bindings.hpp"

namespace plixa::style {
namespace {

// Limits are looked up by exact text; anything else matches no row.
std::optional<std::string> lookup_name(const py::object& value) {
    // None, which is the default unit, and values such as numbers end here as an absent name
    // instead of raising a TypeError, so the lookup still runs and decides what an absent name
    // means.
    if (!is_text(value)) return std::nullopt;
    return utf8_bytes(value);
}

// Order is fixed as (vmin, vmax): callers unpack the pair by position.
py::tuple limits_tuple(const Limits& limits) { return py::make_tuple(limits.first, limits.second); }

}  // namespace

void register_color_limits(py::module_& m) {
    m.def(
        "round_to_nice_value",
        [](const py::object& value, const py::object& round_up) {
            // The flag goes by Python truth: 0, None and '' round inward, any non-empty text
            // rounds outward, even 'False'.
            return round_to_nice(value, py::bool_(round_up));
        },
        py::arg("value"), py::arg("round_up") = true,
        "Round a colour-bar bound outward (round_up) or inward to a multiple of 0.5, 1 or 5 "
        "times a power of ten.");

    m.def(
        "get_variable_colorbar_limits",
        [](const py::object& variable, const py::object& unit) {
            return limits_tuple(default_limits(lookup_name(variable), lookup_name(unit)));
        },
        py::arg("variable"), py::arg("unit") = py::none(),
        "Default colour-bar limits (vmin, vmax) of a variable in a unit.");

    m.def(
        "get_variable_colorbar_limits2",
        [](const py::object& variable) -> py::tuple {
            // Takes no unit, and unlike default_limits it can come back without a result.
            auto limits = fixed_limits(lookup_name(variable));
            // A pair of Nones rather than a single None keeps 'vmin, vmax = ...' working for an
            // unknown variable; the test must stay ahead of the dereference below.
            if (!limits) return py::make_tuple(py::none(), py::none());
            return limits_tuple(*limits);
        },
        py::arg("variable"),
        "Colour-bar limits (vmin, vmax) of a variable regardless of unit; (None, None) if "
        "unknown.");

    m.def(
        "calculate_color_norm",
        [](const py::object& var_values, const py::object& var_base, const py::object& unit,
           const py::object& debug) {
            // Takes the same four arguments as the range-based variant further down, so a caller
            // can swap one for the other without touching the call.
            return color_norm_by_unit(var_values, var_base, unit, py::bool_(debug));
        },
        py::arg("var_values"), py::arg("var_base"), py::arg("unit"), py::arg("debug") = false,
        "Colour norm of a field: whole decades (LogNorm) for kg/kg mixing ratios, else a "
        "Normalize between nice values within the variable's usual range.");

    m.def(
        "calculate_color_norm1",
        [](const py::object& var_values, const py::object& var_base, const py::object& unit,
           const py::object& debug) {
            return color_norm_by_range(var_values, var_base, unit, py::bool_(debug));
        },
        py::arg("var_values"), py::arg("var_base"), py::arg("unit"), py::arg("debug") = false,
        "Colour norm of a field: a LogNorm when the range spans more than three decades (or "
        "the unit is kg/kg), else a Normalize between nice values.");

    // Bound without a wrapper: the region may be left out, and it then arrives as None.
    m.def("get_cmap_and_norm", &cmap_and_norm, py::arg("var_name"), py::arg("region") = py::none(),
          "The 'viridis' colour map and a Normalize with the usual range of the species.");
}

}  // namespace plixa::style
