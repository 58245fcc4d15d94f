// plixa-vars validate: the variable sections of a workflow configuration
// checked against the catalogue, and the archive keywords against the known
// ones. The file is read as text: its shell part is never run.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_cli {
namespace py = pybind11;

// Prints the report of the file `args.config`; 1 when a registry entry does
// not resolve (or the file cannot be read or parsed), else 0.
int cmd_validate(const py::dict& globals, py::handle args);

}  // namespace plixa::var_cli
