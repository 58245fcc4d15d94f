// What the scatter operations share: the module's own late-bound names, the
// map module's names taken at call time, Python's text
// forms, the Celsius spellings, and figures that are closed on failure.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <utility>

#include "plixa/core/arrays.hpp"
#include "plixa/core/text.hpp"

namespace plixa::scatter_charts {
namespace py = pybind11;

// An attribute of plixa.py.map_charts, imported now (never at load).
py::object map_charts_attr(const char* name);

// str(value).
std::string text(py::handle value);

// value.strftime(format).
std::string date_text(py::handle value, const char* format);

// Defines _ADDITIVE_UNIT_PAIRS on the module.
void register_unit_pairs(py::module_& m);

// Every spelling of degrees Celsius that style's convert_units knows, and
// "celsius" / "Celsius".
bool is_celsius_unit(const std::string& unit);
bool is_celsius_unit(py::handle unit);  // a text that is such a spelling

// A conversion between Kelvin and Celsius (an offset, not a factor): one of
// the module's _ADDITIVE_UNIT_PAIRS, or Kelvin with any Celsius spelling.
bool is_additive_conversion(const std::string& unit_from, const std::string& unit_to);

// numpy.<name>.
py::handle numpy_attr(const char* name);

// The values of `obj` (an array, a Series, a list) as a contiguous float64
// array, converted by numpy (no copy when they are one already); values
// that are not numbers raise numpy's error.
Array<double> float64_values(py::handle obj);

// matplotlib.pyplot.<name>.
py::handle pyplot(const char* name);

// Whether the reference is the observations ("OBS").
inline bool is_obs(py::handle reference) { return text_equals(reference, "OBS"); }

// How many of the values are NaN (GIL released while counting).
std::size_t missing_in(py::handle values);

// The pairs (ref[i], exp[i]) where neither value is NaN (or, `positive`,
// where both are greater than 0), as two new float64 arrays; the inputs must
// be of equal length.
std::pair<py::object, py::object> jointly_valid(py::handle ref, py::handle exp,
                                                bool positive = false);

}  // namespace plixa::scatter_charts
