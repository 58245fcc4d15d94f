/*
 * Makes the command line parser and the shell argument builder callable from Python.
 */
#include <pybind11/pybind11.h>

#include "arguments.hpp"
#include "launcher_bindings.hpp"

namespace plixa::launcher {

void register_arguments(py::module_& m) {
    // Both functions take py::handle, so pybind11 accepts any object and the list, dict and string
    // checks run inside them.
    m.def("extract_plixa_arguments", &extract_plixa_arguments, py::arg("argv"),
          "The argument mapping (17 keys) of the command line `argv`, program name first.\n"
          "Conflicting mode options and unsafe names or values raise SystemExit(1).");
    m.def("build_bash_command_args", &build_bash_command_args, py::arg("args"),
          py::arg("original_argv"),
          "The shell workflow's arguments: experiments, start date, end date, workflow name,\n"
          "then the options of `original_argv` the front end does not take over.");
}

}  // namespace plixa::launcher
