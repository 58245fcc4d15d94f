// Colour ranges of maps: default colour-bar limits per variable and unit,
// rounding of bounds to nice values, and the colour norms built from data.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

namespace plixa::style {
namespace py = pybind11;

// `value` rounded outward (`round_up`) or inward to 1, 1.5, 2, ... 5 times
// a power of ten, or up to 10 times it; negative values mirror positive ones
// with the direction reversed. NaN stays NaN; 0 stays 0.
double nice_value(double value, bool round_up);

// round_to_nice_value as Python sees it: the integer 0 for zero, else a float.
py::object round_to_nice(const py::object& value, bool round_up);

// Default (vmin, vmax) of a variable in a unit, by exact names; absent
// texts (or non-texts) fall to the catch-all rows.
using Limits = std::pair<int, int>;
Limits default_limits(const std::optional<std::string>& variable,
                      const std::optional<std::string>& unit);

// The unit-free table; no limits for a name it does not hold.
std::optional<Limits> fixed_limits(const std::optional<std::string>& variable);

// The two norm builders (see the module docs for how they differ) and the
// fixed colour map with its per-species range.
py::object color_norm_by_unit(const py::object& values, const py::object& variable,
                              const py::object& unit, bool debug);
py::object color_norm_by_range(const py::object& values, const py::object& variable,
                               const py::object& unit, bool debug);
py::tuple cmap_and_norm(const py::object& variable, const py::object& region);

}  // namespace plixa::style
