// The lines that open a run's log: the version banner and which inputs the
// task provides.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::log_setup {
namespace py = pybind11;

// Logs the framed banner of the three version values (their text forms).
void log_banner(py::handle version, py::handle release_date, py::handle distribution);

// Logs one line each for model files, observation files and the station
// list of `config`. A path is read only when its switch is on; a missing path
// key raises the KeyError after the lines before it were logged.
void log_input_availability(py::handle config);

}  // namespace plixa::log_setup
