// plixa-vars info: everything the catalogue knows of one variable.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_cli {
namespace py = pybind11;

// Prints the detail block of the variable that `args.variable` resolves to
// (as archive requests resolve it); 0, or 1 when it does not resolve.
int cmd_info(const py::dict& globals, py::handle args);

}  // namespace plixa::var_cli
