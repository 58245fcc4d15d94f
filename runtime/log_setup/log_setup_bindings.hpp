// Registration functions of the log_setup module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::log_setup {
namespace py = pybind11;

void register_console_handler(py::module_& m);
void register_run_logging(py::module_& m);
void register_start_report(py::module_& m);

}  // namespace plixa::log_setup
