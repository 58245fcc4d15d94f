// Where the runtime home of a plixa command is: PLIXA_HOME, the development
// runtime, or ~/plixa.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::launcher {
namespace py = pybind11;

// (home, kind): PLIXA_HOME as it stands ("explicit"); else ~/plixa-dev-run
// when "plixa-dev" occurs in VIRTUAL_ENV or in the interpreter's directory
// and that directory exists ("dev"); else ~/plixa ("production").
py::tuple detect_plixa_runtime();

}  // namespace plixa::launcher
