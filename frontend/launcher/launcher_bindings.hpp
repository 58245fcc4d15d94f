// Registration functions of the launcher module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::launcher {
namespace py = pybind11;

void register_runtime_home(py::module_& m);
void register_shell_detection(py::module_& m);
void register_arguments(py::module_& m);
void register_workflow_config(py::module_& m);
void register_experiment_values(py::module_& m);
void register_request_files(py::module_& m);
void register_request_preparation(py::module_& m);

}  // namespace plixa::launcher
