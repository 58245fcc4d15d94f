// The bash that runs the shell workflow: the virtual environment's own, else
// a system bash of version 3.2 or newer.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::launcher {
namespace py = pybind11;

// (bash_path, version_string, source_description), or SystemExit(1) after
// the console messages that say what the user can do.
py::tuple get_compatible_bash();

}  // namespace plixa::launcher
