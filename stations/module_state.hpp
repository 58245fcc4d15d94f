// The module's own globals, reached at the time of the call: names bound from
// the neighbours when the module loads (get_var_catalog, read_data, ...), the
// operations of the module itself and the two warning flags, looked up on
// plixa.py.stations as a Python module's functions look up their globals, so
// that a replaced binding takes effect.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

// The module object, kept from its initialisation on.
void set_module(const py::module_& module);

// plixa.py.stations.<name> as it is now.
py::object module_attr(const char* name);

// Whether a module flag (`_spatial_interp_warning_shown`, ...) is set, and
// setting it.
bool module_flag(const char* name);
void set_module_flag(const char* name, bool value);

}  // namespace plixa::stations
