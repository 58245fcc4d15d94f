// The step of the plixa command between reading the command line and
// starting the shell workflow: the PLIXA_ variables of the command line, and
// the archive requests when the workflow retrieves from the archive and the
// retrievals are neither done nor running.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::launcher {
namespace py = pybind11;

// True when the request writing ran to its end; false when it was not
// needed, or failed (reported; the shell workflow then prepares the
// requests itself).
bool prepare_mars_requests(py::handle plixa_home_str, py::handle args);

}  // namespace plixa::launcher
