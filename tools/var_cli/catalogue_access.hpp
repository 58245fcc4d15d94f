// What every handler of plixa-vars shares: the catalogue, looked up by name
// in the module at each call (as a Python module's global would be, so a
// test can put a fake in its place), and the text forms it prints.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::var_cli {
namespace py = pybind11;

// get_var_catalog_manager() of the module's globals, called without arguments.
py::object variable_catalogue(const py::dict& globals);

// str(value) as UTF-8.
std::string text_of(py::handle value);

// A GRIB parameter as the tool shows it: "N/A" when empty or None.
std::string grib_text(py::handle grib_param);

// The list of a catalogue answer (any iterable).
py::list as_list(py::handle values);

}  // namespace plixa::var_cli
