/*
 * Makes the writer of archive request files callable from Python.
 */
#include <pybind11/pybind11.h>

#include "launcher_bindings.hpp"
#include "request_files.hpp"

namespace plixa::launcher {

void register_request_files(py::module_& m) {
    // The first four arguments are required; workflow_config_path and param_per_exp may be omitted
    // and then arrive as None.
    m.def("generate_mars_requests_for_experiments", &generate_mars_requests_for_experiments,
          py::arg("plixa_home_str"), py::arg("args"), py::arg("var_filter"),
          py::arg("workflow_overrides"), py::arg("workflow_config_path") = py::none(),
          py::arg("param_per_exp") = py::none(),
          "Writes the archive request files of every real experiment into\n"
          "Results/<experiment> through plixa.py.var_parser_api and returns their number.");
}

}  // namespace plixa::launcher
