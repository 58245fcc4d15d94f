// Registration functions of the var_cli module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_cli {
namespace py = pybind11;

void register_search_and_list(py::module_& m);
void register_variable_info(py::module_& m);
void register_validation(py::module_& m);
void register_command_line(py::module_& m);

}  // namespace plixa::var_cli
