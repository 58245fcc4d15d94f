// What every part of the map module shares: its own late-bound names, the
// neighbours' names looked up at the time of the call, and the number
// forms of its messages.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

#include "plixa/core/module.hpp"

namespace plixa::map_charts {
namespace py = pybind11;

// An attribute of plixa.py.map_charts as it is now: the names the module
// binds when it loads (neighbours' operations, _venv_cartopy_data, its own
// operations) are looked up at the time of the call, as a Python module's
// globals are, so tests and callers may replace them.
inline py::object module_attr(const char* name) { return own_global(name); }

// A name of plixa.py.style imported when the call runs ("from plixa.py.style
// import name" inside a function).
py::object style_name(const char* name);

// Python's "{:.<digits>e}" of a number.
std::string format_exp(double value, int digits);

// "True" / "False", as flags appear in messages.
inline const char* flag_text(bool value) { return value ? "True" : "False"; }

// value.strftime(form) as text.
std::string strftime(py::handle value, const char* form);

// matplotlib.pyplot, imported once (its functions are looked up per call).
py::handle pyplot();

}  // namespace plixa::map_charts
